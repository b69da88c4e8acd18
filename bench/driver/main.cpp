// Runs ringcast and the reference programs (bench/reference/) on one private
// X server, interleaved in several rounds, and prints each figure beside its
// references with the ratios, as a Markdown table. Every figure gets a row,
// "n/a" with the reason when it could not be measured.
//
// usage: ringcast_bench BINDIR RINGCAST PAINT_BENCH
// BINDIR holds ringcast_keyprobe and the ringcast_ref_* programs.
// RINGCAST_BENCH_ROUNDS (default 3), RINGCAST_BENCH_IDLE_S (default 60: the
// pointer-still window; each moving window is a third of it).
// RINGCAST_BENCH_PARTS (default x11,paint): x11 is start,pointer,anim,memory;
// start (start-up time and memory), pointer (still and moving windows;
// moving alone: only the moving ones),
// anim (animations of ringcast and of the C painters, and "ringcast
// --locate" beside the hotkey; locate alone: only that), memory (resident memory after 100
// animations), paint (the paint micro-benchmark).
// RINGCAST_BENCH_SIZES (default s1,s2,big): the animations at scale 1, at
// scale 2 and at the largest radius.
// follow (not in the default): the effect following a moving pointer beside
// a still one (and beside the ringcast binary RINGCAST_BENCH_FOLLOW_WAITING
// names, whose frames wait for the pointer's reply), and the defaults beside
// the ringcast binary RINGCAST_BENCH_FOLLOW_REFERENCE names, on a server of
// its own.

#include "bench/driver/Follow.h"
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

constexpr int kStarts = 3;           // per program and round
constexpr int kRestartSettleS = 1;   // after a start, before anything is measured
constexpr int kMemoryAnimations = 100;
constexpr int kLocates = 8;          // "--locate" to the running copy, per path and round
// Each step becomes part of a sample name, such as "moving 15", and addPointerFigures rebuilds the
// names from this same array, so a changed step needs no edit elsewhere.
constexpr int kMovingStepsMs[] = {15, 50, 100}; // 1 px every so many ms

// The index into these two arrays is the `path` passed around below: main starts the compositor
// for path 1 and runs path 0 without one. Both arrays must keep this order.
const char *const kPathNames[] = {"shaped, no compositor", "translucent, xcompmgr"};
const char *const kPathArgs[] = {"shaped", "argb"};

// Looks: the three ring styles, then the particle kinds (whatever the style).
constexpr int kLooks = 5;
// Indexed by what lookOf returns, so the order here has to follow it.
const char *const kLookNames[] = {"Rings, White", "Rings, Red", "Rings, Rainbow", "Burst", "Fountain"};
// Effect 0 is told apart by its colour style, the other two are not: effect 0 with colorMode 2
// gives look 2, effect 1 gives 3 and effect 2 gives 4 with any colorMode. Only effects 0 to 2 fit
// the look table; record() drops the others before calling this.
int lookOf(int effect, int colorMode)
{
    return effect == 0 ? colorMode : effect + 2;
}
// The C painters draw white rings, or red ones with their glow.
const char *styleFor(int look)
{
    // Rainbow and both particle kinds have no painter of their own and are set beside the white
    // one.
    return look == 1 ? "red" : "white";
}

// One size of the animations, with the settings ringcast gets for it and how often each program is
// pressed. The bigger the size, the fewer the presses, since every press waits for its whole
// animation.
struct Size {
    const char *key;
    const char *label;
    double scale;
    int maxRadius;
    int percent;
    int laterPresses; // per ringcast start
    int tries;        // starts per colour style, until its rings are drawn
    int refPresses;   // per C painter
    // The radius handed to the C painters, as ringcast gets its two factors separately: 100 at 150
    // % is 150, 500 at 300 % is 1500. It is in logical pixels, the scale being passed on its own.
    int radius() const { return maxRadius * percent / 100; }
};
// The first entry has a special role: the press-to-map times are taken only at that size, so
// moving another entry to the front changes what those rows measure.
constexpr Size kSizes[] = {
    {"s1", "scale 1", 1, 100, 150, 4, 3, 3},
    {"s2", "scale 2", 2, 100, 150, 4, 3, 3},
    // Each animation takes 12 s, longer than an effect is kept: every
    // press draws anew.
    {"big", "largest radius", 1, 500, 300, 2, 1, 2},
};

// Samples by figure name, for ringcast and for the references.
using Samples = QMap<QString, QList<double>>;

// Builds the name under which a figure is stored and later looked up: "cpu", path 0, size s1 and
// rest "3" give "cpu 0 s1 3". Writers and the report functions must pass the same parts, because a
// mismatch shows up only as a missing figure.
QString key(const char *what, int path, const Size &size, const QString &rest = QString())
{
    return QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(what)).arg(path).arg(QLatin1String(size.key), rest);
}

// Runs the measurements and keeps their results. Each measuring method sets ringcast's look,
// starts the programs, appends samples to `s` under a figure's name, and puts a reason into `why`
// when something fails. Both maps grow over all rounds, and the add...Figures functions read them
// through m() and whyFor() once the rounds are over. main fills the struct by position, so the
// order of the members matters, and the session must outlive it.
struct Bench {
    Session &session;
    QString bin;
    int idleSeconds;
    Samples s;
    QMap<QString, QString> why;

    QString tool(const char *name) const { return bin + QLatin1Char('/') + QLatin1String(name); }

    // A later reason replaces an earlier one under the same key. It returns nothing, so the
    // methods below can leave with `return note(...)`.
    void note(const QString &key, const QString &reason) { why.insert(key, reason); }

    // A third of the still window, but at least 5 s: 60 gives 20, while 9 would give 3 and is
    // raised to 5.
    int movingSeconds() const { return std::max(idleSeconds / 3, 5); }

    // CPU % of one core and wake-ups (context switches) per second of each
    // program, measured over the same `seconds`.
    void window(const QVector<QPair<qint64, QString>> &programs, int seconds)
    {
        // One snapshot per program in the order of `programs`; the loop after the sleep pairs them
        // by index.
        QVector<procstats::Snapshot> before;
        for (const auto &program : programs)
            before.append(procstats::snapshot(program.first));
        QElapsedTimer clock;
        clock.start();
        QThread::sleep(static_cast<unsigned long>(seconds));
        // The time really slept, not `seconds`, is the divisor, because a sleep may overrun. It is
        // read once, before the second snapshots, so all programs share it.
        const double ns = clock.nsecsElapsed();
        for (int i = 0; i < programs.size(); ++i) {
            const QString &key = programs[i].second;
            const auto after = procstats::snapshot(programs[i].first);
            // An empty snapshot means there is no process left to compare with. Only this program
            // loses its sample; the others in the window still get theirs.
            if (after.isEmpty()) {
                note(key, QStringLiteral("the program ended during the window"));
                continue;
            }
            const auto d = procstats::delta(before[i], after);
            // Both figures are rates, so windows of different length stay comparable. In a 60 s
            // window, 0.6 s of run time is 1 % and 120 switches are 2 per second.
            s[key + QStringLiteral(" cpu")].append(100.0 * d.runNs / ns);
            s[key + QStringLiteral(" wakeups")].append(d.switches / (ns / 1e9));
        }
    }

    void window(qint64 pid, int seconds, const QString &key) { window({{pid, key}}, seconds); }

    // Measures one reference program alone. A program that does not start leaves its error under
    // `key` and no sample, and the caller carries on with the next one.
    void referenceWindow(const char *program, int seconds, const QString &key)
    {
        Helper ref;
        QString error;
        if (!ref.start(tool(program), {}, session.env(), &error))
            return note(key, error);
        window(ref.pid(), seconds, key);
    }

    // Adds the resident size in units of 1024 kB, so 51200 kB is stored as 50. If the size cannot
    // be read, nothing is added and no reason is noted.
    void memory(qint64 pid, const QString &key)
    {
        QThread::sleep(1); // let start-up settle
        if (const auto m = procstats::memory(pid))
            s[key].append(m->rssKb / 1024.0);
    }

    // For the methods that measure a running copy: the pause keeps the work of starting up out of
    // their windows and presses. startUp() calls the session directly instead, because it needs
    // the start time that is dropped here.
    bool start(QString *error)
    {
        if (!session.startRingcast(error))
            return false;
        QThread::sleep(kRestartSettleS);
        return true;
    }

    // Starts the bare Qt program and ringcast in turn, so that a slow spell of the machine does
    // not fall on just one of them. Each round adds up to three start times for each, but one
    // memory sample, taken from the last copy.
    void startUp()
    {
        session.setLook(1, QByteArray());
        QString error;
        for (int i = 0; i < kStarts; ++i) {
            Helper bare;
            if (const auto ms = bare.start(tool("ringcast_ref_bareqt"), {}, session.env(), &error)) {
                s[QStringLiteral("start bare")].append(*ms);
                // memory() sleeps for a second, so only the last copy is kept alive for it.
                if (i == kStarts - 1)
                    memory(bare.pid(), QStringLiteral("rss bare"));
            } else {
                note(QStringLiteral("start bare"), error);
            }
            // Ended before ringcast starts, so that the bare program does not run beside the start
            // being timed.
            bare.stop();
            if (const auto ms = session.startRingcast(&error))
                s[QStringLiteral("start")].append(*ms);
        }
        // A failed start inside the loop only costs its sample. What counts here is whether a copy
        // is left whose memory can be read.
        if (!session.ringcastRunning())
            return note(QStringLiteral("start"), error);
        memory(session.ringcastPid(), QStringLiteral("rss"));
        session.stopRingcast();
    }

    // Four windows one after the other, each with a single measured program: ringcast, the two
    // references, and ringcast with double-tap Ctrl. With the default of 60 s this takes over four
    // minutes per round. If the first start fails, the other three are skipped as well.
    void still()
    {
        session.setLook(1, QByteArray());
        QString error;
        if (!start(&error))
            return note(QStringLiteral("still"), error);
        window(session.ringcastPid(), idleSeconds, QStringLiteral("still"));
        // Stopped before the references run, since its own work would otherwise fall into their
        // windows.
        session.stopRingcast();
        referenceWindow("ringcast_ref_rawmotion", idleSeconds, QStringLiteral("still rawmotion"));
        referenceWindow("ringcast_ref_poll", idleSeconds, QStringLiteral("still poll"));
        // Once more with double-tap Ctrl on: its key selection must add no
        // wake-up while nothing is pressed.
        session.setLook(1, "enableDoubleCtrl=true\n");
        if (!start(&error))
            return note(QStringLiteral("still doubletap"), error);
        window(session.ringcastPid(), idleSeconds, QStringLiteral("still doubletap"));
        session.stopRingcast();
    }

    // Ringcast and the bare poll side by side in one window, both started
    // afresh: what the machine does meanwhile weighs on both alike.
    void moving(int stepMs)
    {
        const QString name = QStringLiteral("moving %1").arg(stepMs);
        session.setLook(1, QByteArray());
        QString error;
        Helper mover, poll;
        // The mover reports ready before its first step and then runs until it is ended, so the
        // pointer is already moving while the other two start.
        if (!mover.start(tool("ringcast_keyprobe"), {QStringLiteral("move"), QString::number(stepMs)}, session.env(),
                         &error))
            return note(name, error);
        if (!start(&error))
            return note(name, error);
        if (!poll.start(tool("ringcast_ref_poll"), {}, session.env(), &error))
            return note(name, error);
        window({{session.ringcastPid(), name}, {poll.pid(), name + QStringLiteral(" poll")}}, movingSeconds());
        // The last values belong to the same round only while both lists have grown in step. If
        // one program once missed a window, the sizes differ and no further ratio is stored. The
        // test against 0 keeps a poll that used no measurable CPU time out of the division. For
        // example, 0.3 % beside 0.2 % stores 1.5.
        const auto &ours = s.value(name + QStringLiteral(" cpu")), &bare = s.value(name + QStringLiteral(" poll cpu"));
        if (!ours.isEmpty() && ours.size() == bare.size() && bare.last() > 0)
            s[name + QStringLiteral(" ratio")].append(ours.last() / bare.last());
        session.stopRingcast();
    }

    // Files one press under the figures it counts for. The first press of a start gives only a map
    // time, as it also carries work done once per process; CPU and server time come from the later
    // ones.
    void record(const Session::Press &p, int path, const Size &size, int colorMode, bool first)
    {
        if (!p.error.isEmpty())
            return note(key("press", path, size), p.error);
        // This compares pointers, not text. It works because each Size is a copy of an entry of
        // kSizes and keeps that entry's key pointer.
        const bool scale1 = size.key == kSizes[0].key;
        // First presses of both paths go into one figure, later ones are kept apart by path.
        if (first && scale1)
            s[QStringLiteral("map first")].append(p.mapMs);
        else if (scale1)
            s[QStringLiteral("map later %1").arg(path)].append(p.mapMs);
        // With an effect outside 0 to 2 the look is unknown, so the CPU time could not be put in
        // the right row; the map time above is kept all the same.
        if (p.effect < 0 || p.effect > 2 || first)
            return;
        // CPU time is kept per look, the X server's time in one pool for all looks of this path
        // and size.
        s[key("cpu", path, size, QString::number(lookOf(p.effect, colorMode)))].append(p.cpuMs);
        s[key("server", path, size)].append(p.serverMs);
    }

    // True once a later press has drawn the look; a first press does not count, because record()
    // stores no CPU time for it. Samples stay from round to round, so a look met in one round is
    // not sought again in the next.
    bool seen(int path, const Size &size, int look) const
    {
        return s.contains(key("cpu", path, size, QString::number(look)));
    }

    // One start with the style `colorMode`: its first press, then the later
    // ones; the effect kind of the first.
    int playRingcast(int path, const Size &size, int colorMode)
    {
        // For size s1 and style 2 this passes the lines colorMode=2, maxRadius=100 and
        // sizeMultiplierPercent=150.
        session.setLook(size.scale, QStringLiteral("colorMode=%1\nmaxRadius=%2\nsizeMultiplierPercent=%3\n")
                                        .arg(colorMode).arg(size.maxRadius).arg(size.percent).toLatin1());
        QString error;
        if (!start(&error)) {
            note(key("press", path, size), error);
            return -1;
        }
        int effect = -1;
        // The bound is inclusive because the first press comes on top of the later ones: size s1
        // makes five presses, of which four count for CPU. The loop also ends when ringcast is
        // gone.
        for (int i = 0; i <= size.laterPresses && session.ringcastRunning(); ++i) {
            const Session::Press p = session.press();
            record(p, path, size, colorMode, i == 0);
            if (i == 0)
                effect = p.effect;
        }
        session.stopRingcast();
        return effect;
    }

    // Ringcast restarted for each colour style until its rings are drawn,
    // and until each particle kind has been met, a few tries each.
    void animations(int path, const Size &size)
    {
        // A start may draw another effect than the one sought, hence the repeated tries. Nothing
        // is wasted, as record() files each press under the look it really had. Size s1 gets up to
        // three starts per colour style here.
        for (int colorMode = 0; colorMode < 3; ++colorMode)
            for (int t = 0; t < size.tries && !seen(path, size, colorMode); ++t)
                playRingcast(path, size, colorMode);
        // The particle kinds get two tries more, five at size s1. Any colour style would do, as
        // the look of these effects does not depend on it.
        for (int look = 3; look < kLooks; ++look)
            for (int t = 0; t < size.tries + 2 && !seen(path, size, look); ++t)
                playRingcast(path, size, 1);
    }

    void references(int path, const Size &size)
    {
        // Four painters per path and size, each mode in white and in red, pressed in the same way
        // as ringcast so that their times can stand beside its own.
        for (const char *mode : {"lean", "floor"})
            for (const char *style : {"white", "red"}) {
                const QString name = key(mode, path, size, QLatin1String(style));
                Helper painter;
                QString error;
                // With the outline tone that ringcast draws by default (the
                // window follows from the radius): the same pixels as ringcast's.
                const QStringList args{QLatin1String(mode), QLatin1String(kPathArgs[path]), QString::number(size.scale),
                                       QString::number(size.radius()), QLatin1String(style), QStringLiteral("outline")};
                if (!painter.start(tool("ringcast_ref_frames"), args, session.env(), &error)) {
                    note(name, error);
                    continue;
                }
                for (int i = 0; i < size.refPresses; ++i) {
                    // The process that draws here is the painter, not the session's ringcast, so
                    // its pid is passed along.
                    const Session::Press p = session.press(painter.pid());
                    // The remaining presses of this painter are given up; the samples it already
                    // has stay.
                    if (!p.error.isEmpty()) {
                        note(name, p.error);
                        break;
                    }
                    s[name].append(p.cpuMs);
                    s[name + QStringLiteral(" server")].append(p.serverMs);
                    // The first press is left out of the map times only, to match ringcast's
                    // "later presses"; its CPU time is counted above.
                    if (i > 0 && size.key == kSizes[0].key)
                        s[QStringLiteral("map %1 %2").arg(QLatin1String(mode)).arg(path)].append(p.mapMs);
                }
            }
    }

    // "ringcast --locate" to the running copy, each run followed by a press
    // and by the C client's request, so that all three meet the machine
    // alike; the first press of the start is not counted.
    void locates(int path)
    {
        const QString name = QStringLiteral("locate %1").arg(path);
        session.setLook(1, QByteArray());
        QString error;
        if (!start(&error))
            return note(name, error);
        // Its result is dropped on purpose: it takes the once-per-process work away from the loop.
        session.press();
        // Each of the three steps stores its time on its own, so a failure in one does not discard
        // the other two.
        for (int i = 0; i < kLocates && session.ringcastRunning(); ++i) {
            const Session::Press located = session.locate();
            if (!located.error.isEmpty())
                note(name, located.error);
            else
                s[name].append(located.mapMs);
            if (const Session::Press p = session.press(); p.error.isEmpty())
                s[name + QStringLiteral(" press")].append(p.mapMs);
            // The same call with another program to spawn, so both clients are timed in the same
            // way, from spawn to map.
            if (const Session::Press c = session.locate(tool("ringcast_ref_locate")); c.error.isEmpty())
                s[name + QStringLiteral(" floor")].append(c.mapMs);
        }
        session.stopRingcast();
    }

    // Presses the hotkey many times in one process and reads its memory once at the end, to show
    // what the animations leave behind. One failed press gives up the figure, because the count in
    // its label would no longer hold.
    void memoryAfterAnimations()
    {
        session.setLook(1, QByteArray());
        QString error;
        if (!start(&error))
            return note(QStringLiteral("rss after"), error);
        for (int i = 0; i < kMemoryAnimations && session.ringcastRunning(); ++i)
            if (const Session::Press p = session.press(); !p.error.isEmpty())
                return note(QStringLiteral("rss after"), p.error);
        memory(session.ringcastPid(), QStringLiteral("rss after"));
        session.stopRingcast();
    }

    // The median over all rounds. value() yields an empty list for an unknown name and does not
    // insert it, so a figure without samples can be asked for on a const Bench.
    std::optional<double> m(const QString &key) const { return median(s.value(key)); }
    QString whyFor(const QString &key) const { return why.value(key, QStringLiteral("not measured")); }
};

void addPointerFigures(Report &r, const Bench &b)
{
    using L = Report::Limit;
    const QString still = QStringLiteral("pointer still (%1 s)").arg(b.idleSeconds);
    const QString raw = QStringLiteral("XInput2 raw-motion waiter");
    const QString poll = QStringLiteral("bare 20 ms xcb poll");
    r.compare(still + QStringLiteral(": wake-ups"), b.m("still wakeups"), raw, b.m("still rawmotion wakeups"),
              QStringLiteral("/s"), 2, L{0.0, {}, {}}, b.whyFor("still"));
    r.compare(still + QStringLiteral(": CPU"), b.m("still cpu"), raw, b.m("still rawmotion cpu"),
              QStringLiteral("%"), 3, L{0.05, {}, {}}, b.whyFor("still"));
    // The same CPU figure again beside the second reference; the limit stands in the row above, so
    // this one has none.
    r.compare(still + QStringLiteral(": CPU"), b.m("still cpu"), poll, b.m("still poll cpu"),
              QStringLiteral("%"), 3, L{}, b.whyFor("still"));
    const QString off = QStringLiteral("double-tap Ctrl off");
    // From here on the reference is ringcast itself, in the ordinary still window of the same
    // rounds.
    r.compare(still + QStringLiteral(", double-tap Ctrl on: wake-ups"), b.m("still doubletap wakeups"), off,
              b.m("still wakeups"), QStringLiteral("/s"), 2, L{{}, {}, QStringLiteral("no change")},
              b.whyFor("still doubletap"));
    r.compare(still + QStringLiteral(", double-tap Ctrl on: CPU"), b.m("still doubletap cpu"), off,
              b.m("still cpu"), QStringLiteral("%"), 3, L{{}, {}, QStringLiteral("no change")},
              b.whyFor("still doubletap"));
    for (const int step : kMovingStepsMs) {
        const QString name = QStringLiteral("moving %1").arg(step);
        // Each ratio comes from one shared window, so its median can differ from the ratio of the
        // two medians in the row. With 0.2, 0.4, 0.6 beside 0.1, 0.4, 0.3 the ratios are 2, 1, 2
        // with median 2, while the medians 0.4 and 0.3 give 1.33.
        const QList<double> ratios = b.s.value(name + QStringLiteral(" ratio"));
        QString spread;
        if (!ratios.isEmpty())
            spread = QStringLiteral("(rounds: median %1x, %2x to %3x, %4 rounds)")
                         .arg(*median(ratios), 0, 'f', 2)
                         .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 2)
                         .arg(*std::max_element(ratios.begin(), ratios.end()), 0, 'f', 2)
                         .arg(ratios.size());
        r.compare(QStringLiteral("pointer moving 1 px every %1 ms (%2 s, side by side): CPU")
                      .arg(step).arg(b.movingSeconds()),
                  b.m(name + QStringLiteral(" cpu")), {{poll, b.m(name + QStringLiteral(" poll cpu"))}},
                  QStringLiteral("%"), 3, L{{}, 1.0, {}}, b.whyFor(name), spread);
    }
}

// Adds rows for the chosen sizes only: five looks and one server row for each path and size, 36
// with the default three sizes. The three map-time figures follow whatever sizes were chosen.
void addAnimationFigures(Report &r, const Bench &b, const QList<Size> &sizes)
{
    using L = Report::Limit;
    for (int path : {0, 1})
        for (const Size &size : sizes) {
            const QString where = QStringLiteral("%1, %2").arg(QLatin1String(kPathNames[path]), QLatin1String(size.label));
            for (int look = 0; look < kLooks; ++look) {
                const QString k = key("cpu", path, size, QString::number(look));
                const QLatin1String style(styleFor(look));
                // The label gives the number of samples, since the looks are met unevenly; it
                // reads 0 when a look was never drawn.
                r.compare(QStringLiteral("CPU per animation, %1, %2 (median of %3)")
                              .arg(where, QLatin1String(kLookNames[look]))
                              .arg(b.s.value(k).size()),
                          b.m(k),
                          {{QStringLiteral("lean C painter, %1").arg(style), b.m(key("lean", path, size, style))},
                           {QStringLiteral("C floor, %1").arg(style), b.m(key("floor", path, size, style))}},
                          QStringLiteral("ms"), 1, L{{}, 1.25, {}}, b.whyFor(key("press", path, size)));
            }
            // Ringcast's server time is pooled over all looks, so there is one row, and the white
            // painters serve as its reference. The rest "white server" yields the same name that
            // references() forms by appending " server".
            r.compare(QStringLiteral("X server CPU per animation, %1").arg(where), b.m(key("server", path, size)),
                      {{QStringLiteral("lean C painter, white"), b.m(key("lean", path, size, QStringLiteral("white server")))},
                       {QStringLiteral("C floor, white"), b.m(key("floor", path, size, QStringLiteral("white server")))}},
                      QStringLiteral("ms"), 1, L{}, b.whyFor(key("press", path, size)));
        }
    r.compare(QStringLiteral("key -> MapNotify, first press of the process"), b.m("map first"), QString(), {},
              QStringLiteral("ms"), 2, L{{}, {}, QStringLiteral("no worse than before")}, b.whyFor("press 0 s1"));
    for (int path : {0, 1})
        r.compare(QStringLiteral("key -> MapNotify, later presses, %1").arg(QLatin1String(kPathNames[path])),
                  b.m(QStringLiteral("map later %1").arg(path)),
                  {{QStringLiteral("C floor"), b.m(QStringLiteral("map floor %1").arg(path))},
                   {QStringLiteral("lean C painter"), b.m(QStringLiteral("map lean %1").arg(path))}},
                  QStringLiteral("ms"), 2, path == 1 ? L{{}, 2.0, {}} : L{{}, {}, QStringLiteral("no worse than before")},
                  b.whyFor(QStringLiteral("press %1 s1").arg(path)));
}

// Called for the animations part as well, because main runs locates() there too.
void addLocateFigures(Report &r, const Bench &b)
{
    using L = Report::Limit;
    for (int path : {0, 1}) {
        const QString name = QStringLiteral("locate %1").arg(path);
        r.compare(QStringLiteral("ringcast --locate spawned -> MapNotify, to the running copy, %1 (median of %2)")
                      .arg(QLatin1String(kPathNames[path]))
                      .arg(b.s.value(name).size()),
                  b.m(name),
                  {{QStringLiteral("the hotkey's presses between them"), b.m(name + QStringLiteral(" press"))},
                   {QStringLiteral("C client on libxcb, same request"), b.m(name + QStringLiteral(" floor"))}},
                  QStringLiteral("ms"), 2, L{{}, 3.0, {}}, b.whyFor(name));
    }
}

void addStartFigures(Report &r, const Bench &b)
{
    using L = Report::Limit;
    const QString bare = QStringLiteral("bare Qt, one hidden widget");
    r.compare(QStringLiteral("resident memory (VmRSS) 1 s after start"), b.m("rss"), bare, b.m("rss bare"),
              QStringLiteral("MB"), 1, L{{}, 1.05, {}}, b.whyFor("start"));
    r.compare(QStringLiteral("start to \"Ringcast started\" / \"ready\""), b.m("start"), bare, b.m("start bare"),
              QStringLiteral("ms"), 1, L{}, b.whyFor("start"));
}

// The reference is the memory of the bare program that startUp() stores, so startUp() must have
// run before this.
void addMemoryFigure(Report &r, const Bench &b)
{
    r.compare(QStringLiteral("resident memory (VmRSS) after %1 animations, shaped").arg(kMemoryAnimations),
              b.m("rss after"), QStringLiteral("bare Qt, one hidden widget"), b.m("rss bare"), QStringLiteral("MB"), 1,
              Report::Limit{{}, 1.05, {}}, b.whyFor("rss after"));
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
    // `ok` is false when the variable is unset or not a number; then, and for zero or less, the
    // default applies. The rounds below are read in the same way.
    int idleSeconds = qEnvironmentVariableIntValue("RINGCAST_BENCH_IDLE_S", &ok);
    if (!ok || idleSeconds <= 0)
        idleSeconds = 60;
    int rounds = qEnvironmentVariableIntValue("RINGCAST_BENCH_ROUNDS", &ok);
    if (!ok || rounds <= 0)
        rounds = 3;
    QString parts = qEnvironmentVariable("RINGCAST_BENCH_PARTS", QStringLiteral("x11,paint"));
    // A plain text replacement, so "x11,paint" becomes "start,pointer,anim,memory,paint".
    // "moving", "locate" and "follow" are not part of it and have to be named.
    parts.replace(QLatin1String("x11"), QLatin1String("start,pointer,anim,memory"));
    const QString sizeKeys = qEnvironmentVariable("RINGCAST_BENCH_SIZES", QStringLiteral("s1,s2,big"));
    QList<Size> sizes;
    // The sizes keep the order of kSizes whatever order the variable gives, and unknown names are
    // ignored.
    for (const Size &size : kSizes)
        if (sizeKeys.split(QLatin1Char(',')).contains(QLatin1String(size.key)))
            sizes.append(size);
    // Matches whole items only, so a space after a comma makes the item unknown. It refers to
    // `parts` itself, which must already be expanded.
    const auto wants = [&parts](const char *part) { return parts.split(QLatin1Char(',')).contains(QLatin1String(part)); };
    const QString bin = QString::fromLocal8Bit(argv[1]);
    Report report;
    if (wants("start") || wants("pointer") || wants("moving") || wants("anim") || wants("locate") || wants("memory")) {
        // This session lives only in this block, so it is gone before the follow part below
        // creates its own.
        Session session(QString::fromLocal8Bit(argv[2]), bin + QStringLiteral("/ringcast_keyprobe"));
        Bench bench{session, bin, idleSeconds, {}, {}};
        const QString serverError = session.startServer();
        // Without a server no round runs, but the rows are still added, with this reason where it
        // was noted.
        if (!serverError.isEmpty())
            for (const char *k : {"start", "still", "rss after", "press 0 s1", "press 1 s1"})
                bench.note(QLatin1String(k), serverError);
        std::printf("Xvfb 1280x1024x24, %d rounds; xcompmgr runs for the translucent rows only\n\n", rounds);
        for (int round = 0; serverError.isEmpty() && round < rounds; ++round) {
            // Progress goes to stderr, so that stdout holds only the results.
            std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
            session.setCompositor(false);
            if (wants("start"))
                bench.startUp();
            if (wants("pointer"))
                bench.still();
            if (wants("pointer") || wants("moving"))
                for (const int step : kMovingStepsMs)
                    bench.moving(step);
            if (wants("anim") || wants("locate"))
                for (int path : {0, 1}) {
                    session.setCompositor(path == 1);
                    // With "locate" alone the list is empty and only locates() runs for the path.
                    for (const Size &size : wants("anim") ? sizes : QList<Size>{}) {
                        bench.animations(path, size);
                        bench.references(path, size);
                    }
                    bench.locates(path);
                }
            // The loop above leaves the compositor on after path 1; the memory figure is labelled
            // as shaped and needs it off.
            session.setCompositor(false);
            // Done once, in the last round, as a hundred full animations take long.
            if (wants("memory") && round == rounds - 1)
                bench.memoryAfterAnimations();
        }
        if (wants("pointer") || wants("moving"))
            addPointerFigures(report, bench);
        if (wants("anim"))
            addAnimationFigures(report, bench, sizes);
        if (wants("anim") || wants("locate"))
            addLocateFigures(report, bench);
        if (wants("start"))
            addStartFigures(report, bench);
        if (wants("memory")) {
            // The memory row needs the bare program's figure, which the rounds gather only for the
            // start part.
            if (!wants("start"))
                bench.startUp();
            addMemoryFigure(report, bench);
        }
    }
    if (wants("follow")) {
        Session session(QString::fromLocal8Bit(argv[2]), bin + QStringLiteral("/ringcast_keyprobe"));
        FollowBench follow(session, bin, QString::fromLocal8Bit(argv[2]),
                           qEnvironmentVariable("RINGCAST_BENCH_FOLLOW_REFERENCE"),
                           qEnvironmentVariable("RINGCAST_BENCH_FOLLOW_WAITING"));
        const QString serverError = session.startServer();
        for (int round = 0; serverError.isEmpty() && round < rounds; ++round) {
            std::fprintf(stderr, "follow: round %d of %d\n", round + 1, rounds);
            follow.round(round);
        }
        follow.report(report);
    }
    // Runs a program of its own and needs neither of the sessions above.
    if (wants("paint"))
        addPaintFigures(report, QString::fromLocal8Bit(argv[3]));
    // The table is printed in one piece at the end. The exit status is 0 whatever the figures say,
    // so a caller has to read the table.
    std::fputs(qPrintable(report.markdown()), stdout);
    return 0;
}
