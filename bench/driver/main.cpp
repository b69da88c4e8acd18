// Runs ringcast on a private X server and prints its performance figures as a
// Markdown table. Every figure gets a row, "n/a" with the reason when it
// could not be measured.
//
// usage: ringcast_bench RINGCAST KEYPROBE PAINT_BENCH
// RINGCAST_BENCH_IDLE_S shortens the idle window (default 60 s);
// RINGCAST_BENCH_PARTS=x11 or =paint runs only that half;
// RINGCAST_BENCH_COMPOSITED=1 runs a compositing manager on the server.

#include "bench/driver/Paint.h"
#include "bench/driver/ProcStats.h"
#include "bench/driver/Report.h"
#include "bench/driver/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr int kLaterPresses = 20;
constexpr int kStarts = 5;
constexpr int kExtraDraws = 6;      // presses, 10 s apart, to meet an effect not yet seen
constexpr int kEffectHoldMs = 10500; // an effect is kept for 10 s after it was drawn
constexpr int kFloorSeconds = 20;

struct Value {
    std::optional<double> value;
    QString why;
    void set(double v) { value = v; }
};

std::optional<double> median(QList<double> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

const char *const kEffectNames[] = {"Rings", "Burst", "Fountain"};

struct Figures {
    Value startup, idleCpu, idleSwitches, serverCpu, floorCpu, floorSwitches, rssBefore, anonBefore, rssAfter, anonAfter;
    Value firstMap, laterMap, firstCpu;
    QList<double> cpuByEffect[3];
    QString cpuWhy;
};

// Gives every figure that needs a running ringcast the same reason.
void markUnmeasured(Figures &f, const QString &why)
{
    for (Value *v : {&f.idleCpu, &f.idleSwitches, &f.serverCpu, &f.floorCpu, &f.floorSwitches, &f.rssBefore, &f.anonBefore,
                     &f.rssAfter, &f.anonAfter, &f.firstMap, &f.laterMap, &f.firstCpu})
        v->why = why;
    f.cpuWhy = why;
}

void measureMemory(Session &session, Value &rss, Value &anon)
{
    if (const auto m = procstats::memory(session.ringcastPid())) {
        rss.set(m->rssKb / 1024.0);
        anon.set(m->anonKb / 1024.0);
    } else {
        rss.why = anon.why = QStringLiteral("ringcast is not running");
    }
}

void measureIdle(Session &session, int seconds, Figures &f)
{
    const auto before = procstats::snapshot(session.ringcastPid());
    const auto serverBefore = procstats::snapshot(session.serverPid());
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const auto after = procstats::snapshot(session.ringcastPid());
    const auto serverAfter = procstats::snapshot(session.serverPid());
    const double ns = clock.nsecsElapsed();
    if (after.isEmpty() || !session.ringcastRunning()) {
        f.idleCpu.why = f.idleSwitches.why = f.serverCpu.why = QStringLiteral("ringcast ended during the window");
        return;
    }
    const auto ours = procstats::delta(before, after);
    f.idleCpu.set(100.0 * ours.runNs / ns);
    f.idleSwitches.set(ours.switches / (ns / 1e9));
    f.serverCpu.set(100.0 * procstats::delta(serverBefore, serverAfter).runNs / ns);
    const int floorSeconds = std::min(seconds, kFloorSeconds);
    if (const auto floor = session.pollFloor(floorSeconds)) {
        f.floorCpu.set(100.0 * floor->runNs / (floorSeconds * 1e9));
        f.floorSwitches.set(floor->switches / double(floorSeconds));
    } else {
        f.floorCpu.why = f.floorSwitches.why = QStringLiteral("the floor probe did not start");
    }
}

void record(const Session::Press &p, Figures &f)
{
    if (!p.error.isEmpty())
        f.cpuWhy = p.error;
    else if (p.effect >= 0 && p.effect < 3)
        f.cpuByEffect[p.effect].append(p.cpuMs);
}

void measureLaterPresses(Session &session, Figures &f)
{
    QList<double> maps;
    QString error;
    for (int i = 0; i < kLaterPresses; ++i) {
        const Session::Press p = session.press();
        record(p, f);
        if (p.error.isEmpty())
            maps.append(p.mapMs);
        else
            error = p.error;
        if (!session.ringcastRunning())
            break;
    }
    if (const auto m = median(maps); m && maps.size() == kLaterPresses)
        f.laterMap.set(*m);
    else
        f.laterMap.why = QStringLiteral("%1 of %2 presses measured: %3").arg(maps.size()).arg(kLaterPresses).arg(error);
    // The effect is drawn at random and kept for 10 s: wait out the hold for
    // each kind not seen yet.
    for (int i = 0; i < kExtraDraws && session.ringcastRunning(); ++i) {
        if (std::all_of(std::begin(f.cpuByEffect), std::end(f.cpuByEffect), [](const QList<double> &l) { return !l.isEmpty(); }))
            break;
        if (!f.cpuWhy.isEmpty() && maps.isEmpty())
            break;
        QThread::msleep(kEffectHoldMs);
        record(session.press(), f);
    }
}

void measureSession(Session &session, int idleSeconds, Figures &f)
{
    QList<double> starts;
    QString why;
    for (int i = 0; i < kStarts; ++i) {
        if (const auto ms = session.startRingcast(&why))
            starts.append(*ms);
    }
    if (const auto m = median(starts))
        f.startup.set(*m);
    else
        f.startup.why = why;
    if (!session.ringcastRunning()) {
        markUnmeasured(f, QStringLiteral("ringcast did not start: ") + why);
        return;
    }
    QThread::sleep(1); // let start-up settle
    measureMemory(session, f.rssBefore, f.anonBefore);

    const Session::Press first = session.press();
    if (first.error.isEmpty()) {
        f.firstMap.set(first.mapMs);
        f.firstCpu.set(first.cpuMs);
    } else {
        f.firstMap.why = f.firstCpu.why = first.error;
        f.rssAfter.why = f.anonAfter.why = QStringLiteral("no animation played");
    }
    QThread::msleep(500);
    if (first.error.isEmpty())
        measureMemory(session, f.rssAfter, f.anonAfter);

    measureIdle(session, idleSeconds, f);
    measureLaterPresses(session, f);
}

void addFigures(Report &r, const Figures &f, int idleSeconds)
{
    const QString idle = QStringLiteral("(%1 s, one core)").arg(idleSeconds);
    r.add(QStringLiteral("idle CPU, shake poll running ") + idle, f.idleCpu.value, QStringLiteral("%"), 2, 0.5, f.idleCpu.why);
    r.add(QStringLiteral("idle context switches"), f.idleSwitches.value, QStringLiteral("/s"), 1, 110, f.idleSwitches.why);
    r.add(QStringLiteral("X server CPU, same window"), f.serverCpu.value, QStringLiteral("%"), 2, std::nullopt, f.serverCpu.why);
    r.add(QStringLiteral("floor on this machine: plain Xlib XQueryPointer every 20 ms, CPU"), f.floorCpu.value, QStringLiteral("%"), 2, std::nullopt, f.floorCpu.why);
    r.add(QStringLiteral("floor on this machine: context switches"), f.floorSwitches.value, QStringLiteral("/s"), 1, std::nullopt, f.floorSwitches.why);
    r.add(QStringLiteral("VmRSS before the first animation"), f.rssBefore.value, QStringLiteral("MB"), 1, std::nullopt, f.rssBefore.why);
    r.add(QStringLiteral("VmRSS after the first animation"), f.rssAfter.value, QStringLiteral("MB"), 1, 27, f.rssAfter.why);
    r.add(QStringLiteral("RssAnon before the first animation"), f.anonBefore.value, QStringLiteral("MB"), 1, std::nullopt, f.anonBefore.why);
    r.add(QStringLiteral("RssAnon after the first animation"), f.anonAfter.value, QStringLiteral("MB"), 1, std::nullopt, f.anonAfter.why);
    r.add(QStringLiteral("key -> MapNotify, first press of the process"), f.firstMap.value, QStringLiteral("ms"), 2, 10, f.firstMap.why);
    r.add(QStringLiteral("key -> MapNotify, later presses (median of %1)").arg(kLaterPresses), f.laterMap.value, QStringLiteral("ms"), 2, 1, f.laterMap.why);
    r.add(QStringLiteral("CPU for the first animation (first show)"), f.firstCpu.value, QStringLiteral("ms"), 1, std::nullopt, f.firstCpu.why);
    for (int k : {1, 2, 0}) {
        const QList<double> &samples = f.cpuByEffect[k];
        r.add(QStringLiteral("CPU for one %1 animation (median of %2)").arg(QLatin1String(kEffectNames[k])).arg(samples.size()),
              median(samples), QStringLiteral("ms"), 1, 35,
              f.cpuWhy.isEmpty() ? QStringLiteral("no %1 drawn in %2 presses").arg(QLatin1String(kEffectNames[k])).arg(kLaterPresses + kExtraDraws) : f.cpuWhy);
    }
    r.add(QStringLiteral("start-up to \"Ringcast started\" (median of %1)").arg(kStarts), f.startup.value, QStringLiteral("ms"), 1, std::nullopt, f.startup.why);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: ringcast_bench RINGCAST KEYPROBE PAINT_BENCH\n");
        return 2;
    }
    bool ok = false;
    int idleSeconds = qEnvironmentVariableIntValue("RINGCAST_BENCH_IDLE_S", &ok);
    if (!ok || idleSeconds <= 0)
        idleSeconds = 60;

    const QString parts = qEnvironmentVariable("RINGCAST_BENCH_PARTS", QStringLiteral("x11,paint"));
    const bool composited = qEnvironmentVariableIntValue("RINGCAST_BENCH_COMPOSITED") == 1;
    std::printf("X server: Xvfb %s\n\n", composited ? "with xcompmgr (translucent overlay)"
                                                   : "without a compositing manager (shaped overlay)");
    Figures figures;
    if (!parts.contains(QLatin1String("x11"))) {
        markUnmeasured(figures, QStringLiteral("skipped"));
        figures.startup.why = QStringLiteral("skipped");
    } else {
        Session session(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
        const QString serverError = session.startServer(composited);
        if (serverError.isEmpty()) {
            measureSession(session, idleSeconds, figures);
        } else {
            markUnmeasured(figures, serverError);
            figures.startup.why = serverError;
        }
    }
    Report report;
    addFigures(report, figures, idleSeconds);
    if (parts.contains(QLatin1String("paint")))
        addPaintFigures(report, QString::fromLocal8Bit(argv[3]));
    std::fputs(qPrintable(report.markdown()), stdout);
    return 0;
}
