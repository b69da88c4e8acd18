/*
 * Measures the CPU time of an animation with the pointer still or moving, and at the default
 * settings with and without a compositor. Each call of round() runs every case once, and each
 * start's presses are reduced to medians that are stored under a text key made of the case and the
 * effect's number. report() builds the same keys again to take the median over the rounds, so a
 * key's wording has to change in both places. A case that fails leaves its error in `why` under
 * its prefix.
 */
#include "bench/driver/Follow.h"

#include "bench/driver/Report.h"
#include "bench/driver/Session.h"

#include <QThread>

#include <algorithm>

namespace {

constexpr int kPointerPresses = 4;  // per start, after the first, which is not counted
constexpr int kDefaultPresses = 9;  // per start at the defaults: each kind comes up
constexpr int kMoveStepMs = 4;      // the mover's 1 px every so many ms: motion in every frame
const char *const kKinds[] = {"Rings", "Burst", "Fountain"};
const char *const kConditions[] = {"still", "moving", "moving, off", "moving, waiting"};
const char *const kPathNames[] = {"shaped, no compositor", "translucent, xcompmgr"};

// Smallest to largest with one decimal: 3.42, 2.5 and 2.91 give "2.5 to 3.4". Empty when no round
// was stored.
QString spread(const QList<double> &values)
{
    if (values.isEmpty())
        return QString();
    return QStringLiteral("%1 to %2").arg(*std::min_element(values.begin(), values.end()), 0, 'f', 1)
        .arg(*std::max_element(values.begin(), values.end()), 0, 'f', 1);
}

} // namespace

FollowBench::FollowBench(Session &session, const QString &bin, const QString &ringcast, const QString &reference,
                         const QString &waiting)
    : session(session), bin(bin), ringcast(ringcast), reference(reference), waiting(waiting)
{
}

void FollowBench::round(int index)
{
    session.setCompositor(false);
    // Without a binary for the waiting case the last condition is left out, so that one has to
    // stay at the end of kConditions.
    const int conditions = waiting.isEmpty() ? 3 : 4;
    for (int i = 0; i < conditions; ++i) {
        // Each round begins one condition later, so that none is always measured first: with three
        // conditions, round 1 runs "moving", "moving, off", "still".
        const QString condition = QLatin1String(kConditions[(i + index) % conditions]);
        for (int kind = 1; kind <= 3; ++kind)
            pointer(condition, kind);
    }
    for (int path : {0, 1}) {
        session.setCompositor(path == 1);
        // The same rotation for the three variants: round 1 runs now, plain, before. Without a
        // reference its turn is skipped and the other two still run.
        for (int i = 0; i < 3; ++i)
            switch ((i + index) % 3) {
            case 0:
                if (!reference.isEmpty())
                    defaults(reference, QStringLiteral("before"), path);
                break;
            case 1:
                defaults(ringcast, QStringLiteral("now"), path);
                break;
            default:
                defaults(ringcast, QStringLiteral("plain"), path, "contrastOutline=false\n");
            }
    }
    // The cases above switch both the compositor and the binary; this leaves the session with no
    // compositor and the binary under test.
    session.setCompositor(false);
    session.setRingcast(ringcast);
}

// One start with the effect `kind`, the pointer still or moved through
// every press by the key probe's mover.
void FollowBench::pointer(const QString &condition, int kind)
{
    // Only "still" goes without the mover, and only "moving, off" turns followPointer off. The
    // prefix, such as "moving, off 2", is the key that report() looks up.
    const bool moving = condition != QLatin1String("still");
    const bool follow = condition != QLatin1String("moving, off");
    const QString prefix = QStringLiteral("%1 %2").arg(condition).arg(kind);
    session.setRingcast(condition == QLatin1String("moving, waiting") ? waiting : ringcast);
    session.setLook(1, QStringLiteral("effect=%1\nfollowPointer=%2\n").arg(kind).arg(follow ? "true" : "false").toLatin1());
    Helper mover;
    QString error;
    if (moving
        && !mover.start(bin + QStringLiteral("/ringcast_keyprobe"), {QStringLiteral("move"), QString::number(kMoveStepMs)},
                        session.env(), &error))
        return void(why.insert(prefix, error));
    if (!session.startRingcast(&error))
        return void(why.insert(prefix, error));
    QThread::sleep(1);
    play(prefix, kPointerPresses, false);
    session.stopRingcast();
}

// The defaults (an effect at random), each press counted under its kind.
void FollowBench::defaults(const QString &binary, const QString &name, int path, const QByteArray &settings)
{
    // The prefix has no effect number, as in "now 1", because the effect is known only after each
    // press; play() adds it.
    const QString prefix = QStringLiteral("%1 %2").arg(name).arg(path);
    session.setRingcast(binary);
    session.setLook(1, settings);
    QString error;
    if (!session.startRingcast(&error))
        return void(why.insert(prefix, error));
    QThread::sleep(1);
    play(prefix, kDefaultPresses, true);
    session.stopRingcast();
}

void FollowBench::play(const QString &prefix, int presses, bool byEffect)
{
    QMap<QString, QList<double>> cpu;
    // One press more than asked for, since the first is not counted: 4 counted presses take 5. The
    // loop also ends early if the program stops running.
    for (int i = 0; i <= presses && session.ringcastRunning(); ++i) {
        const Session::Press p = session.press();
        // Returning here drops the whole start: its earlier presses never reach `rounds`, and the
        // report gets the error instead.
        if (!p.error.isEmpty())
            return void(why.insert(prefix, p.error));
        if (i == 0 || p.effect < 0 || p.effect > 2)
            continue;
        // Press effects count from 0 and the keys from 1, so effect 2 under "now 0" is stored as
        // "now 0 3".
        cpu[byEffect ? QStringLiteral("%1 %2").arg(prefix).arg(p.effect + 1) : prefix].append(p.cpuMs);
    }
    // A key exists only once a value was appended to it, so the list is never empty and its median
    // can be dereferenced. Each start adds one median per key, which makes every round weigh the
    // same however many presses an effect got.
    for (auto it = cpu.cbegin(); it != cpu.cend(); ++it)
        rounds[it.key()].append(*median(it.value()));
}

void FollowBench::report(Report &report) const
{
    using L = Report::Limit;
    // value() gives an empty list for a key that was never stored and adds nothing to the map.
    const auto m = [this](const QString &key) { return median(rounds.value(key)); };
    const auto note = [this](const QString &key) {
        return QStringLiteral("rounds' medians: ") + spread(rounds.value(key));
    };
    for (int kind = 1; kind <= 3; ++kind) {
        const QString moving = QStringLiteral("moving %1").arg(kind), off = QStringLiteral("moving, off %1").arg(kind),
                      still = QStringLiteral("still %1").arg(kind),
                      waits = QStringLiteral("moving, waiting %1").arg(kind);
        QList<Report::Reference> references{{QStringLiteral("pointer still"), m(still)},
                                            {QStringLiteral("moving, followPointer off"), m(off)}};
        QString spreads = note(moving) + QStringLiteral("; still ") + spread(rounds.value(still))
                          + QStringLiteral("; off ") + spread(rounds.value(off));
        // The fourth condition is reported only if round() ran it.
        if (!waiting.isEmpty()) {
            references.append({QStringLiteral("moving, a frame waiting for its read"), m(waits)});
            spreads += QStringLiteral("; waiting ") + spread(rounds.value(waits));
        }
        report.compare(QStringLiteral("CPU per animation, shaped, %1, pointer moving 1 px every %2 ms, followed (%3 rounds)")
                           .arg(QLatin1String(kKinds[kind - 1])).arg(kMoveStepMs).arg(rounds.value(moving).size()),
                       m(moving), references, QStringLiteral("ms"), 1,
                       L{{}, {}, QStringLiteral("near the still pointer's")},
                       why.value(moving, why.value(QStringLiteral("%1 %2").arg(kConditions[1]).arg(kind))), spreads);
    }
    if (reference.isEmpty())
        return;
    for (int path : {0, 1})
        for (int kind = 1; kind <= 3; ++kind) {
            const QString now = QStringLiteral("now %1 %2").arg(path).arg(kind),
                          before = QStringLiteral("before %1 %2").arg(path).arg(kind),
                          plain = QStringLiteral("plain %1 %2").arg(path).arg(kind);
            // Errors of a default start are stored without the effect, so "now 0" explains all
            // three of its effects. "not measured" stands in when no error was stored, as for an
            // effect that never came up at random.
            report.compare(QStringLiteral("CPU per animation, defaults, %1, %2 (%3 rounds)")
                               .arg(QLatin1String(kPathNames[path]), QLatin1String(kKinds[kind - 1]))
                               .arg(rounds.value(now).size()),
                           m(now),
                           {{QStringLiteral("before the whole-effect window"), m(before)},
                            {QStringLiteral("now, contrastOutline off"), m(plain)}},
                           QStringLiteral("ms"), 1, L{{}, {}, QStringLiteral("no regression beyond noise")},
                           why.value(QStringLiteral("now %1").arg(path), QStringLiteral("not measured")),
                           note(now) + QStringLiteral("; before ") + spread(rounds.value(before))
                               + QStringLiteral("; outline off ") + spread(rounds.value(plain)));
        }
}
