/*
 * Runs a private headless sway as a child process and drives it through swaymsg, grim and a
 * virtual pointer program. Starting goes in a fixed order: folders and config, sway, its two
 * sockets, the outputs, then the pointer; the socket names found on the way feed the environment
 * that later child processes get. Click logger windows report on their standard output, which is
 * collected line by line and searched by the waiting methods. Screenshots of one output can be
 * compared pixel by pixel to find what changed.
 */
#include "tests/wayland/Sway.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

namespace wltest {
namespace {
// Used as both user and group id for the runtime folder; it must match the ids given to setpriv in
// asNobody().
constexpr uid_t kNobody = 65534;

// A command prefix: empty for an ordinary user, so that the command starts with sway itself, and
// setpriv with its options for root.
QStringList asNobody()
{
    if (geteuid() != 0)
        return {};
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}
} // namespace

// Does not wait for the program: one that fails to start shows up as a timeout in waitShown(). Its
// errors go to the test's own stderr, leaving stdout for lines().
ClickLog::ClickLog(const QProcessEnvironment &env)
{
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(RINGCAST_CLICKLOG), {"-platform", "wayland"});
}

ClickLog::~ClickLog()
{
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished();
}

// Takes complete lines only; a half-written one stays in the process buffer until the next call.
// The result holds everything since the last forget(), not just the new lines.
QStringList ClickLog::lines()
{
    while (process.canReadLine())
        seen << QString::fromUtf8(process.readLine()).trimmed();
    return seen;
}

void ClickLog::forget()
{
    // Pulls in lines already waiting first, or an old click would turn up after the clear.
    lines();
    seen.clear();
}

bool ClickLog::waitShown(int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            process.waitForReadyRead(10);
            return lines().filter(QStringLiteral("shown ")).size() > 0;
        },
        timeoutMs);
}

// Returns the first click since forget() and leaves it in the list, so a second call without
// forget() gives the same click at once. On a timeout `at` is left alone.
bool ClickLog::waitClick(QPoint *at, int timeoutMs)
{
    const bool got = QTest::qWaitFor(
        [&] {
            process.waitForReadyRead(10);
            return !lines().filter(QStringLiteral("click ")).isEmpty();
        },
        timeoutMs);
    if (!got)
        return false;
    // "click 12 34" splits into three words and gives the point (12, 34).
    const QStringList words = lines().filter(QStringLiteral("click ")).first().split(QLatin1Char(' '));
    *at = QPoint(words.value(1).toInt(), words.value(2).toInt());
    return true;
}

Sway::Sway(QVector<OutputLayout> outputs) : places(std::move(outputs)) {}

Sway::~Sway()
{
    // The pointer is a client of sway, so it is given time to end before sway is stopped.
    pointer.closeWriteChannel();
    pointer.waitForFinished(2000);
    sway.terminate();
    if (!sway.waitForFinished(5000))
        sway.kill();
    sway.waitForFinished();
}

bool Sway::installed()
{
    for (const char *tool : {"sway", "swaymsg", "grim"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    return true;
}

// Sizes are kept in logical pixels but sway takes the resolution in device pixels, hence the
// factor. A 320 x 240 output at scale 2 and x 800 gives "resolution 640x480 position 800 0 scale
// 2".
QString Sway::config() const
{
    // No bar, no borders: a tiled window fills its output exactly.
    QString text = QStringLiteral("default_border none\ndefault_floating_border none\nfocus_follows_mouse no\n");
    for (const OutputLayout &output : places)
        text += QStringLiteral("output %1 resolution %2x%3 position %4 %5 scale %6\n")
                    .arg(output.name)
                    .arg(output.logical.width() * output.scale)
                    .arg(output.logical.height() * output.scale)
                    .arg(output.logical.x())
                    .arg(output.logical.y())
                    .arg(output.scale);
    return text;
}

// To be called once, before any other method that talks to sway. On failure `why` is set and the
// destructor still ends whatever was started.
bool Sway::start(QString *why)
{
    runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QTemporaryDir makes its folder for the owner alone; when sway runs as nobody it has to pass
    // through here to reach its config and runtime folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::ExeOther);
    if (geteuid() == 0 && chown(QFile::encodeName(runtime).constData(), kNobody, kNobody) != 0) {
        *why = QStringLiteral("cannot give the runtime folder to nobody");
        return false;
    }
    const QString configFile = dir.filePath(QStringLiteral("config"));
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(config().toUtf8()) < 0) {
        *why = QStringLiteral("cannot write the sway config");
        return false;
    }
    // Closing flushes the text to disk before sway reads it.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

    // Built from nothing rather than from the test's environment, so a surrounding session's
    // display variables do not reach sway. The headless backend and pixman need neither a screen
    // nor a GPU.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    sway.setProcessEnvironment(env);
    sway.setProcessChannelMode(QProcess::SeparateChannels);
    sway.setStandardOutputFile(dir.filePath(QStringLiteral("sway.log")));
    // Append, since stdout goes to the same file.
    sway.setStandardErrorFile(dir.filePath(QStringLiteral("sway.log")), QIODevice::Append);
    QStringList command = asNobody();
    command << "sway" << "-c" << configFile;
    // start() takes the list by reference, so it sees it without the program name that takeFirst()
    // removes.
    sway.start(command.takeFirst(), command);
    if (!sway.waitForStarted()) {
        *why = QStringLiteral("sway does not start");
        return false;
    }
    const bool up = QTest::qWaitFor(
        [&] {
            const QDir folder(runtime);
            // Sockets are listed under QDir::System, not as plain files.
            const QStringList sockets = folder.entryList({"wayland-*"}, QDir::System);
            const QStringList ipcs = folder.entryList({"sway-ipc.*.sock"}, QDir::System);
            for (const QString &name : sockets)
                if (!name.endsWith(QLatin1String(".lock")))
                    display = name;
            if (!ipcs.isEmpty())
                ipc = folder.filePath(ipcs.first());
            // A socket file can exist before sway answers on it, so a version request must succeed
            // too. It comes last because msg() needs `ipc`.
            return !display.isEmpty() && !ipc.isEmpty() && msg({"-t", "get_version"});
        },
        testsupport::scaledTimeout(10000));
    if (!up) {
        QFile log(dir.filePath(QStringLiteral("sway.log")));
        log.open(QIODevice::ReadOnly);
        *why = QStringLiteral("sway did not come up: ") + QString::fromUtf8(log.readAll().right(2000));
        return false;
    }
    // The config's output lines are for outputs that exist; the headless
    // backend makes one, and the others are asked for.
    for (int i = 1; i < places.size(); ++i)
        msg({"create_output"});
    for (const OutputLayout &output : places) {
        // Reuses the line from config(), so both agree. The space after the name keeps HEADLESS-1
        // from matching HEADLESS-10.
        const QString line = config().split(QLatin1Char('\n')).filter(QStringLiteral("output ") + output.name + " ").value(0);
        if (!msg(line.split(QLatin1Char(' ')))) {
            *why = QStringLiteral("cannot set up ") + output.name;
            return false;
        }
    }
    // Only now are the socket names known that environment() passes on. The program's first output
    // is taken as the sign that it is ready.
    pointer.setProcessEnvironment(environment());
    pointer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pointer.start(QStringLiteral(RINGCAST_VIRTUALPOINTER), QStringList());
    if (!pointer.waitForStarted() || !pointer.waitForReadyRead(testsupport::scaledTimeout(5000))) {
        *why = QStringLiteral("the virtual pointer did not come up");
        return false;
    }
    return true;
}

// An entry with "=" sets a variable; a bare name, such as DISPLAY, means that it is to be unset.
// environment() relies on this form.
QStringList Sway::clientEnv() const
{
    return {"WAYLAND_DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime, "SWAYSOCK=" + ipc, "DISPLAY",
            "XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM", "QT_WAYLAND_DISABLE_WINDOWDECORATION=1"};
}

QProcessEnvironment Sway::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : clientEnv()) {
        // Splits at the first "=", so a value may contain more of them.
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            env.remove(entry);
        else
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return env;
}

// False for a timeout, a crash or a non-zero exit code. `out` is filled even when the program ran
// and failed, but not after a timeout.
bool Sway::run(const QString &program, const QStringList &args, QByteArray *out)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, args);
    if (!process.waitForFinished(testsupport::scaledTimeout(10000)))
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool Sway::msg(const QStringList &args, QByteArray *reply)
{
    QByteArray text;
    const bool ok = run(QStringLiteral("swaymsg"), QStringList{"-s", ipc} + args, &text);
    if (reply)
        *reply = text;
    // The reply is searched as well as the exit code, as sway reports a refused command in its
    // JSON.
    return ok && !text.contains("\"success\": false");
}

// Takes layout coordinates in logical pixels across all outputs: the centre of the second of
// twoOutputs() is (960, 120).
bool Sway::setCursor(QPoint global)
{
    return msg({"seat", "seat0", "cursor", "set", QString::number(global.x()), QString::number(global.y())});
}

// Holds the button down until release(); a click takes both.
bool Sway::press()
{
    return msg({"seat", "seat0", "cursor", "press", "button1"});
}

bool Sway::release()
{
    return msg({"seat", "seat0", "cursor", "release", "button1"});
}

QImage Sway::screenshot(const QString &output)
{
    const QString file = dir.filePath(QStringLiteral("shot.png"));
    // Without this a failed grim could leave the previous picture to be read as the new one.
    QFile::remove(file);
    if (!run(QStringLiteral("grim"), {"-o", output, "-t", "png", "-l", "0", file}))
        return QImage();
    return QImage(file).convertToFormat(QImage::Format_ARGB32);
}

// Takes at most 21 pictures. If no two in a row agree, the last one is returned with no sign of
// it; two failures in a row count as equal and give a null image.
QImage Sway::settledScreenshot(const QString &output)
{
    QImage last = screenshot(output);
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(20);
        QImage next = screenshot(output);
        if (next == last)
            return next;
        last = next;
    }
    return last;
}

// The window is mapped (in sway's tree) before the focus moves on: the
// first paint comes before sway has placed it.
std::unique_ptr<ClickLog> Sway::openClickLog(const QString &output)
{
    // sway opens a new window on the focused output, so the focus has to move before the logger
    // starts.
    if (!msg({"focus", "output", output}))
        return nullptr;
    auto log = std::make_unique<ClickLog>(environment());
    if (!log->waitShown(testsupport::scaledTimeout(10000)))
        return nullptr;
    // The comma ends the number, so pid 123 does not match 1234.
    const QByteArray pid = "\"pid\": " + QByteArray::number(log->pid()) + ",";
    const bool mapped = QTest::qWaitFor(
        [&] {
            QByteArray tree;
            return msg({"-t", "get_tree"}, &tree) && tree.contains(pid);
        },
        testsupport::scaledTimeout(10000));
    return mapped ? std::move(log) : nullptr;
}

bool changedPixels(const QImage &image, const QImage &before, const QRect &area, QPointF *centroid, QRect *box,
                   int *count, const QRect &ignore)
{
    // 64 bits, as coordinates summed over a large picture can pass the range of an int.
    qint64 sumX = 0;
    qint64 sumY = 0;
    int n = 0;
    QRect bounds;
    // Clipped to both pictures, so pixel() stays in range even if their sizes differ.
    const QRect inside = area & image.rect() & before.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (ignore.contains(x, y))
                continue;
            const QRgb pixel = image.pixel(x, y);
            const QRgb background = before.pixel(x, y);
            const int diff = qAbs(qRed(pixel) - qRed(background)) + qAbs(qGreen(pixel) - qGreen(background))
                             + qAbs(qBlue(pixel) - qBlue(background));
            // The differences of the three channels are added: 7 in each makes 21 and is ignored,
            // 8 in each makes 24 and counts.
            if (diff < 24)
                continue;
            sumX += x;
            sumY += y;
            ++n;
            bounds |= QRect(x, y, 1, 1);
        }
    // Written even when nothing changed, unlike `centroid` and `box`, which then keep their old
    // values.
    if (count)
        *count = n;
    if (n == 0)
        return false;
    *centroid = QPointF(double(sumX) / n, double(sumY) / n);
    *box = bounds;
    return true;
}

QVector<OutputLayout> twoOutputs()
{
    // The second output starts at x 800, where the first ends, so the cursor can cross between
    // them. Its screenshots are 640 x 480.
    return {{QStringLiteral("HEADLESS-1"), QRect(0, 0, 800, 600), 1},
            {QStringLiteral("HEADLESS-2"), QRect(800, 0, 320, 240), 2}};
}

std::unique_ptr<Sway> startSway(QVector<OutputLayout> outputs, QString *why)
{
    auto sway = std::make_unique<Sway>(std::move(outputs));
    if (!sway->start(why))
        return nullptr;
    return sway;
}

// On failure the windows opened so far stay in the list, followed by a null entry for the output
// that failed.
bool openClickLogs(Sway &sway, std::vector<std::unique_ptr<ClickLog>> *windows, QString *why)
{
    for (const auto &output : sway.outputs()) {
        windows->push_back(sway.openClickLog(output.name));
        if (!windows->back()) {
            *why = output.name;
            return false;
        }
    }
    return true;
}

} // namespace wltest
