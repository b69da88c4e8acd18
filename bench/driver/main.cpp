// Runs ringcast and the reference programs (bench/reference/) on one private
// X server, interleaved in several rounds, and prints each figure beside its
// reference with the ratio, as a Markdown table. Every figure gets a row,
// "n/a" with the reason when it could not be measured.
//
// usage: ringcast_bench BINDIR RINGCAST PAINT_BENCH
// BINDIR holds ringcast_keyprobe and the ringcast_ref_* programs.
// RINGCAST_BENCH_ROUNDS (default 3), RINGCAST_BENCH_IDLE_S (default 60: the
// pointer-still window; the moving window is a third of it),
// RINGCAST_BENCH_PARTS=x11 or =paint runs only that half; =anim only the
// animations of the X half, with more presses of each effect kind; =pointer
// only the pointer-still and pointer-moving windows of the X half.

#include "bench/driver/Paint.h"
#include "bench/driver/ProcStats.h"
#include "bench/driver/Report.h"
#include "bench/driver/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kStarts = 3;          // per program and round
constexpr int kLaterPresses = 8;    // per path and round
constexpr int kLocates = 8;         // "--locate" to the running copy, per path and round
constexpr int kReferencePlays = 5;  // per path and round
constexpr int kExtraDraws = 4;      // per path, presses 10 s apart to meet an effect not seen yet
constexpr int kEffectHoldMs = 10500; // an effect is kept for 10 s after it was drawn
constexpr int kPlayTimeoutMs = 10000;
constexpr int kAnimDraws = 3;       // per path and round in the animations-only run
constexpr int kAnimDrawPresses = 4; // after each draw

const char *const kEffectNames[] = {"Rings", "Burst", "Fountain"};
const char *const kPathNames[] = {"shaped, no compositor", "translucent, xcompmgr"};

// Samples by figure name, for ringcast and for the references.
using Samples = QMap<QString, QList<double>>;

std::optional<double> median(QList<double> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Bench {
    Session &session;
    QString bin;
    int idleSeconds;
    Samples s;
    QMap<QString, QString> why;

    QString tool(const char *name) const { return bin + QLatin1Char('/') + QLatin1String(name); }

    void note(const QString &key, const QString &reason) { why.insert(key, reason); }

    // CPU % of one core and wake-ups (context switches) per second of each
    // program, measured over the same `seconds`.
    void window(const QVector<QPair<qint64, QString>> &programs, int seconds)
    {
        QVector<procstats::Snapshot> before;
        for (const auto &program : programs)
            before.append(procstats::snapshot(program.first));
        QElapsedTimer clock;
        clock.start();
        QThread::sleep(static_cast<unsigned long>(seconds));
        const double ns = clock.nsecsElapsed();
        for (int i = 0; i < programs.size(); ++i) {
            const QString &key = programs[i].second;
            const auto after = procstats::snapshot(programs[i].first);
            if (after.isEmpty()) {
                note(key, QStringLiteral("the program ended during the window"));
                continue;
            }
            const auto d = procstats::delta(before[i], after);
            s[key + QStringLiteral(" cpu")].append(100.0 * d.runNs / ns);
            s[key + QStringLiteral(" wakeups")].append(d.switches / (ns / 1e9));
        }
    }

    void window(qint64 pid, int seconds, const QString &key) { window({{pid, key}}, seconds); }

    void referenceWindow(const char *program, int seconds, const QString &key)
    {
        Helper ref;
        QString error;
        if (!ref.start(tool(program), {}, session.env(), &error))
            return note(key, error);
        window(ref.pid(), seconds, key);
    }

    void memory(qint64 pid, const QString &key)
    {
        QThread::sleep(1); // let start-up settle
        if (const auto m = procstats::memory(pid))
            s[key].append(m->rssKb / 1024.0);
    }

    bool startRingcast()
    {
        QString error;
        for (int i = 0; i < kStarts; ++i) {
            Helper bare;
            if (const auto ms = bare.start(tool("ringcast_ref_bareqt"), {}, session.env(), &error)) {
                s[QStringLiteral("start bare")].append(*ms);
                if (i == kStarts - 1)
                    memory(bare.pid(), QStringLiteral("rss bare"));
            } else {
                note(QStringLiteral("start bare"), error);
            }
            bare.stop();
            if (const auto ms = session.startRingcast(&error))
                s[QStringLiteral("start")].append(*ms);
        }
        if (!session.ringcastRunning()) {
            note(QStringLiteral("start"), error);
            return false;
        }
        memory(session.ringcastPid(), QStringLiteral("rss"));
        return true;
    }

    void idle()
    {
        window(session.ringcastPid(), idleSeconds, QStringLiteral("still"));
        referenceWindow("ringcast_ref_rawmotion", idleSeconds, QStringLiteral("still rawmotion"));
        referenceWindow("ringcast_ref_poll", idleSeconds, QStringLiteral("still poll"));
        Helper mover;
        QString error;
        if (!mover.start(tool("ringcast_keyprobe"), {QStringLiteral("move")}, session.env(), &error))
            return note(QStringLiteral("moving"), error);
        // Side by side in one window: what the machine does meanwhile weighs on
        // both alike, where windows one after the other scattered by a third.
        Helper poll;
        if (!poll.start(tool("ringcast_ref_poll"), {}, session.env(), &error))
            return note(QStringLiteral("moving poll"), error);
        window({{session.ringcastPid(), QStringLiteral("moving")}, {poll.pid(), QStringLiteral("moving poll")}},
               std::max(idleSeconds / 3, 5));
    }

    // The pointer-still window again with double-tap Ctrl on: its key
    // selection must add no wake-up while nothing is pressed.
    void idleWithDoubleTap()
    {
        const QString key = QStringLiteral("still doubletap");
        session.setSettings("[General]\nenableDoubleCtrl=true\n");
        QString error;
        if (!session.startRingcast(&error)) {
            note(key, error);
        } else {
            QThread::sleep(1); // let start-up settle
            window(session.ringcastPid(), idleSeconds, key);
        }
        session.setSettings(QByteArray());
        session.stopRingcast();
    }

    void record(const Session::Press &p, int path, bool first)
    {
        if (!p.error.isEmpty())
            return note(QStringLiteral("press %1").arg(path), p.error);
        if (first)
            s[QStringLiteral("map first")].append(p.mapMs);
        else
            s[QStringLiteral("map later %1").arg(path)].append(p.mapMs);
        if (p.effect < 0 || p.effect > 2)
            return;
        s[QStringLiteral("cpu %1 %2").arg(path).arg(p.effect)].append(p.cpuMs);
        s[QStringLiteral("server %1").arg(path)].append(p.serverMs);
    }

    void referencePlays(int path)
    {
        const QString key = QStringLiteral("ref %1").arg(path);
        Helper frames;
        QString error;
        if (!frames.start(tool("ringcast_ref_frames"), {path ? QStringLiteral("argb") : QStringLiteral("shaped")},
                          session.env(), &error))
            return note(key, error);
        for (int i = 0; i < kReferencePlays; ++i) {
            const auto before = procstats::snapshot(frames.pid());
            const auto serverBefore = procstats::snapshot(session.serverPid());
            if (!frames.ask("play", "done", kPlayTimeoutMs))
                return note(key, QStringLiteral("no animation within %1 ms").arg(kPlayTimeoutMs));
            s[key].append(procstats::delta(before, procstats::snapshot(frames.pid())).runNs / 1e6);
            s[QStringLiteral("ref server %1").arg(path)].append(
                procstats::delta(serverBefore, procstats::snapshot(session.serverPid())).runNs / 1e6);
        }
    }

    void animations(int path, bool firstOfProcess)
    {
        if (const QString error = session.setCompositor(path == 1); !error.isEmpty())
            return note(QStringLiteral("press %1").arg(path), error);
        for (int i = 0; i < kLaterPresses + (firstOfProcess ? 1 : 0) && session.ringcastRunning(); ++i)
            record(session.press(), path, firstOfProcess && i == 0);
        // Interleaved with presses, so that both meet the machine alike.
        for (int i = 0; i < kLocates && session.ringcastRunning(); ++i) {
            const Session::Press located = session.locate();
            if (!located.error.isEmpty())
                note(QStringLiteral("locate %1").arg(path), located.error);
            else
                s[QStringLiteral("locate %1").arg(path)].append(located.mapMs);
            record(session.press(), path, false);
        }
        referencePlays(path);
    }

    bool seenAll(int path) const
    {
        for (int k = 0; k < 3; ++k)
            if (!s.contains(QStringLiteral("cpu %1 %2").arg(path).arg(k)))
                return false;
        return true;
    }

    // The effect is drawn at random and kept for 10 s: wait out the hold for
    // each kind not seen yet.
    void meetEveryEffect(int path)
    {
        session.setCompositor(path == 1);
        for (int i = 0; i < kExtraDraws && session.ringcastRunning() && !seenAll(path); ++i) {
            QThread::msleep(kEffectHoldMs);
            record(session.press(), path, false);
        }
    }

    // The animations-only run: presses after fresh draws of the effect kind,
    // so that every kind gets samples.
    void drawEffects(int path)
    {
        session.setCompositor(path == 1);
        for (int i = 0; i < kAnimDraws && session.ringcastRunning(); ++i) {
            QThread::msleep(kEffectHoldMs);
            for (int k = 0; k < kAnimDrawPresses && session.ringcastRunning(); ++k)
                record(session.press(), path, false);
        }
    }

    std::optional<double> m(const QString &key) const { return median(s.value(key)); }
    QString whyFor(const QString &key) const { return why.value(key, QStringLiteral("not measured")); }
};

void addPointerFigures(Report &r, const Bench &b)
{
    using L = Report::Limit;
    const QString still = QStringLiteral("pointer still (%1 s)").arg(b.idleSeconds);
    const QString moving = QStringLiteral("pointer moving slowly (%1 s)").arg(std::max(b.idleSeconds / 3, 5));
    const QString raw = QStringLiteral("XInput2 raw-motion waiter");
    const QString poll = QStringLiteral("bare 20 ms xcb poll");
    r.compare(still + QStringLiteral(": wake-ups"), b.m("still wakeups"), raw, b.m("still rawmotion wakeups"),
              QStringLiteral("/s"), 2, L{1.0, {}, {}}, b.whyFor("still"));
    r.compare(still + QStringLiteral(": CPU"), b.m("still cpu"), raw, b.m("still rawmotion cpu"),
              QStringLiteral("%"), 3, L{0.05, {}, {}}, b.whyFor("still"));
    r.compare(still + QStringLiteral(": CPU"), b.m("still cpu"), poll, b.m("still poll cpu"),
              QStringLiteral("%"), 3, L{}, b.whyFor("still"));
    const QString off = QStringLiteral("double-tap Ctrl off");
    r.compare(still + QStringLiteral(", double-tap Ctrl on: wake-ups"), b.m("still doubletap wakeups"), off,
              b.m("still wakeups"), QStringLiteral("/s"), 2, L{{}, {}, QStringLiteral("no change")},
              b.whyFor("still doubletap"));
    r.compare(still + QStringLiteral(", double-tap Ctrl on: CPU"), b.m("still doubletap cpu"), off,
              b.m("still cpu"), QStringLiteral("%"), 3, L{{}, {}, QStringLiteral("no change")},
              b.whyFor("still doubletap"));
    r.compare(moving + QStringLiteral(": CPU"), b.m("moving cpu"), poll, b.m("moving poll cpu"),
              QStringLiteral("%"), 3, L{{}, 1.2, {}}, b.whyFor("moving"));
}

void addFigures(Report &r, const Bench &b)
{
    using L = Report::Limit;
    addPointerFigures(r, b);
    for (int path : {0, 1}) {
        const QString ref = QStringLiteral("C frame uploader, %1").arg(path ? QStringLiteral("ARGB") : QStringLiteral("shaped"));
        for (int k : {0, 1, 2}) {
            const QString key = QStringLiteral("cpu %1 %2").arg(path).arg(k);
            r.compare(QStringLiteral("CPU per animation, %1, %2 (median of %3)")
                          .arg(QLatin1String(kPathNames[path]), QLatin1String(kEffectNames[k]))
                          .arg(b.s.value(key).size()),
                      b.m(key), ref, b.m(QStringLiteral("ref %1").arg(path)), QStringLiteral("ms"), 1,
                      L{{}, 2.0, {}}, b.whyFor(QStringLiteral("press %1").arg(path)));
        }
        r.compare(QStringLiteral("X server CPU per animation, %1").arg(QLatin1String(kPathNames[path])),
                  b.m(QStringLiteral("server %1").arg(path)), ref, b.m(QStringLiteral("ref server %1").arg(path)),
                  QStringLiteral("ms"), 1, L{}, b.whyFor(QStringLiteral("press %1").arg(path)));
    }
    const QString bare = QStringLiteral("bare Qt, one hidden widget");
    r.compare(QStringLiteral("resident memory (VmRSS) 1 s after start"), b.m("rss"), bare, b.m("rss bare"),
              QStringLiteral("MB"), 1, L{{}, 1.05, {}}, b.whyFor("start"));
    r.compare(QStringLiteral("start to \"Ringcast started\" / \"ready\""), b.m("start"), bare, b.m("start bare"),
              QStringLiteral("ms"), 1, L{}, b.whyFor("start"));
    r.compare(QStringLiteral("key -> MapNotify, first press of the process"), b.m("map first"), QString(), {},
              QStringLiteral("ms"), 2, L{{}, {}, QStringLiteral("no worse than before")}, b.whyFor("press 0"));
    for (int path : {0, 1})
        r.compare(QStringLiteral("key -> MapNotify, later presses, %1").arg(QLatin1String(kPathNames[path])),
                  b.m(QStringLiteral("map later %1").arg(path)), QString(), {}, QStringLiteral("ms"), 2,
                  L{{}, {}, QStringLiteral("no worse than before")}, b.whyFor(QStringLiteral("press %1").arg(path)));
    for (int path : {0, 1}) {
        const QString key = QStringLiteral("locate %1").arg(path);
        r.compare(QStringLiteral("ringcast --locate spawned -> MapNotify, to the running copy, %1 (median of %2)")
                      .arg(QLatin1String(kPathNames[path]))
                      .arg(b.s.value(key).size()),
                  b.m(key), QStringLiteral("the hotkey's later presses"),
                  b.m(QStringLiteral("map later %1").arg(path)), QStringLiteral("ms"), 2, L{{}, 2.0, {}},
                  b.whyFor(key));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: ringcast_bench BINDIR RINGCAST PAINT_BENCH\n");
        return 2;
    }
    bool ok = false;
    int idleSeconds = qEnvironmentVariableIntValue("RINGCAST_BENCH_IDLE_S", &ok);
    if (!ok || idleSeconds <= 0)
        idleSeconds = 60;
    int rounds = qEnvironmentVariableIntValue("RINGCAST_BENCH_ROUNDS", &ok);
    if (!ok || rounds <= 0)
        rounds = 3;
    const QString parts = qEnvironmentVariable("RINGCAST_BENCH_PARTS", QStringLiteral("x11,paint"));
    const QString bin = QString::fromLocal8Bit(argv[1]);
    Report report;
    const bool animationsOnly = parts.contains(QLatin1String("anim"));
    const bool pointerOnly = !parts.contains(QLatin1String("x11")) && parts.contains(QLatin1String("pointer"));
    if (parts.contains(QLatin1String("x11")) || animationsOnly || pointerOnly) {
        Session session(QString::fromLocal8Bit(argv[2]), bin + QStringLiteral("/ringcast_keyprobe"));
        Bench bench{session, bin, idleSeconds, {}, {}};
        const QString serverError = session.startServer();
        if (!serverError.isEmpty())
            bench.note(QStringLiteral("start"), serverError);
        std::printf("Xvfb 1280x1024x24, %d rounds; xcompmgr runs for the translucent rows only\n\n", rounds);
        for (int round = 0; serverError.isEmpty() && round < rounds; ++round) {
            std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
            if (pointerOnly) {
                QString error;
                if (!session.startRingcast(&error)) {
                    bench.note(QStringLiteral("still"), error);
                    break;
                }
                QThread::sleep(1); // let start-up settle, as the memory reading does
                bench.idle();
                session.stopRingcast();
                bench.idleWithDoubleTap();
                continue;
            }
            if (!bench.startRingcast())
                break;
            session.setCompositor(false);
            if (!animationsOnly)
                bench.idle();
            bench.animations(0, true);
            bench.animations(1, false);
            if (animationsOnly)
                for (int path : {0, 1})
                    bench.drawEffects(path);
            else if (round == rounds - 1)
                for (int path : {0, 1})
                    bench.meetEveryEffect(path);
            session.setCompositor(false);
            session.stopRingcast();
            if (!animationsOnly)
                bench.idleWithDoubleTap();
        }
        if (pointerOnly)
            addPointerFigures(report, bench);
        else
            addFigures(report, bench);
    }
    if (parts.contains(QLatin1String("paint")))
        addPaintFigures(report, QString::fromLocal8Bit(argv[3]));
    std::fputs(qPrintable(report.markdown()), stdout);
    return 0;
}
