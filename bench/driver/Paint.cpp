/*
 * Fills the paint rows of the report by running an external benchmark program as a child process.
 * Each case is first counted under callgrind per painted frame, then again in its shaped form per
 * animation, and last comes one timed run that covers all cases together. The child's printed text
 * and callgrind's output file are parsed with regular expressions, the timed results as JSON. A
 * run that fails stops nothing: its reason travels through `why` into the row, so the table has
 * the same rows every time.
 */
#include "bench/driver/Paint.h"

#include "bench/driver/Report.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace {

// Five minutes for each child process, not for the whole set of figures; valgrind slows a program
// down many times over.
constexpr int kRunTimeoutMs = 300000;

// `name` goes to the benchmark and is looked up in its results; `label` only appears in the table.
struct PaintCase {
    const char *name;
    const char *label;
};

// Each name has to be accepted after --frames, also with "-shaped" appended, and has to equal the
// part before the first slash of a benchmark name; otherwise its row reads n/a.
constexpr PaintCase kCases[] = {
    {"burst", "Burst, 80 discs"},          {"fountain", "Fountain, 60 stars"},
    {"red", "3 rings, Red (gradients)"},    {"white", "3 rings, White"},
    {"rainbow", "3 rings, Rainbow"},
};

QProcessEnvironment offscreen()
{
    // Starts from the full environment so that PATH and library paths still hold; only the Qt
    // platform is replaced, so no display is needed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Runs to the end; its standard output, or nullopt with `why` set.
std::optional<QByteArray> run(const QString &program, const QStringList &args, QString *why)
{
    QProcess process;
    process.setProcessEnvironment(offscreen());
    process.start(program, args);
    // False on a timeout and also when the program could not be started; errorString() tells the
    // two apart.
    if (!process.waitForFinished(kRunTimeoutMs)) {
        *why = program + QStringLiteral(": ") + process.errorString();
        process.kill();
        // Waits for the killed child to end before `process` is destroyed.
        process.waitForFinished();
        return std::nullopt;
    }
    const QByteArray out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Only the last 120 bytes, since the text ends up inside a table cell.
        const QByteArray err = process.readAllStandardError().trimmed();
        *why = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(err.right(120)));
        return std::nullopt;
    }
    return out;
}

// Instructions per frame in millions, counted only while a frame is painted;
// per animation with `perAnimation`.
std::optional<double> instructions(const QString &paintBench, const QString &name, QString *why,
                                   bool perAnimation = false)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        *why = QStringLiteral("valgrind not found");
        return std::nullopt;
    }
    // Has to live until the output file has been read: its destructor deletes the folder.
    QTemporaryDir dir;
    const QString outFile = dir.filePath(QStringLiteral("callgrind.out"));
    // Counting is off at the start, so the program's setup stays out of the total until the
    // benchmark itself switches it on.
    const auto out = run(valgrind, {QStringLiteral("--tool=callgrind"), QStringLiteral("--instr-atstart=no"),
                                    QStringLiteral("--callgrind-out-file=") + outFile, paintBench,
                                    QStringLiteral("--frames"), name},
                         why);
    if (!out)
        return std::nullopt;
    const auto frames = QRegularExpression(QStringLiteral("frames=(\\d+)")).match(QString::fromLocal8Bit(*out));
    QFile file(outFile);
    // A count of zero is refused here, which also keeps the division below defined. The check
    // holds for whole animations too, although they are not divided by it.
    if (!frames.hasMatch() || frames.captured(1).toInt() == 0 || !file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("no frames counted");
        return std::nullopt;
    }
    // "totals" counts what ran with instrumentation on; "summary" may stay 0.
    const auto total = QRegularExpression(QStringLiteral("^totals: (\\d+)"),
                                          QRegularExpression::MultilineOption)
                           .match(QString::fromLatin1(file.readAll()));
    if (!total.hasMatch()) {
        *why = QStringLiteral("no totals in callgrind's output");
        return std::nullopt;
    }
    // With totals: 240000000 and frames=80 this gives 240000000 / 80 / 1e6 = 3.0 million per
    // frame; with `perAnimation` the same run gives 240.0.
    return total.captured(1).toDouble() / (perAnimation ? 1 : frames.captured(1).toInt()) / 1e6;
}

// Microseconds per frame of each case, by name.
QMap<QString, double> wallTimes(const QString &paintBench, QString *why)
{
    QMap<QString, double> result;
    const auto out = run(paintBench, {QStringLiteral("--benchmark_format=json"), QStringLiteral("--benchmark_min_time=1")}, why);
    if (!out)
        return result;
    // Output that is not valid JSON yields an empty array here, so it ends in the "no results"
    // reason below.
    const QJsonArray benchmarks = QJsonDocument::fromJson(*out).object().value(QStringLiteral("benchmarks")).toArray();
    for (const QJsonValue &b : benchmarks) {
        const QJsonObject o = b.toObject();
        const double frames = o.value(QStringLiteral("frames")).toDouble();
        // Entries in another time unit are skipped rather than converted. One named "burst/5" with
        // real_time 800 and frames 80 is stored as "burst" with 10 us per frame.
        if (frames > 0 && o.value(QStringLiteral("time_unit")).toString() == QLatin1String("us"))
            result.insert(o.value(QStringLiteral("name")).toString().section(QLatin1Char('/'), 0, 0),
                          o.value(QStringLiteral("real_time")).toDouble() / frames);
    }
    if (result.isEmpty())
        *why = QStringLiteral("no results from the paint benchmark");
    return result;
}

} // namespace

void addPaintFigures(Report &report, const QString &paintBench)
{
    for (const PaintCase &c : kCases) {
        QString why;
        const auto value = instructions(paintBench, QString::fromLatin1(c.name), &why);
        // The limit of 1.0 is in the row's unit, so up to one million instructions per frame
        // counts as met.
        report.add(QStringLiteral("instructions per painted frame, %1").arg(QLatin1String(c.label)), value,
                   QStringLiteral("M"), 3, 1.0, why);
    }
    // The shaped path, a whole animation after one uncounted (as later presses).
    for (const PaintCase &c : kCases) {
        QString why;
        const auto value = instructions(paintBench, QString::fromLatin1(c.name) + QStringLiteral("-shaped"), &why, true);
        report.add(QStringLiteral("instructions per shaped animation, %1").arg(QLatin1String(c.label)), value,
                   QStringLiteral("M"), 1, std::nullopt, why);
    }
    QString why;
    // One run serves all the rows below, so if it fails they share the same reason.
    const QMap<QString, double> times = wallTimes(paintBench, &why);
    for (const PaintCase &c : kCases) {
        const QString name = QString::fromLatin1(c.name);
        // An empty `why` with no entry means the run worked but did not contain this case.
        report.add(QStringLiteral("wall time per painted frame, %1").arg(QLatin1String(c.label)),
                   times.contains(name) ? std::optional<double>(times.value(name)) : std::nullopt,
                   QStringLiteral("us"), 1, std::nullopt, why.isEmpty() ? QStringLiteral("not in the results") : why);
    }
}
