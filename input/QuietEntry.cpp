#include "input/QuietEntry.h"

#include "x11/ScreenScale.h"

#include <QtDebug>

namespace {

// How often a start held back by a grab looks again, while patient.
constexpr int kLookAgainMs = 25;

} // namespace

QuietEntry::QuietEntry(trigger::Entry *next, const QString &trigger, QObject *parent)
    : QObject(parent), next(next)
{
    if (connection.ok())
        quiet = std::make_unique<QuietRules>(connection.xcb(), trigger);
    else
        qWarning().noquote() << "No X connection for the quiet rules:" << trigger << "plays even over a lock screen";
    // Auto: queued from the triggers' threads, direct on the GUI thread.
    connect(this, &QuietEntry::requested, this, &QuietEntry::take);
    again.setSingleShot(true);
    again.setInterval(kLookAgainMs);
    connect(&again, &QTimer::timeout, this, &QuietEntry::check);
}

void QuietEntry::setShakeRules(const settings::Shake &shake)
{
    rules = {shake.ignoreShakeInFullScreen, shake.shakeExcludedPrograms};
}

void QuietEntry::start(const trigger::Pointer &pointer)
{
    emit requested(pointer.native, pointer.group);
}

// A start that comes while another waits for a grab to end takes its place.
void QuietEntry::take(QPoint native, int group)
{
    waiting = trigger::Pointer{native, group};
    waited.start();
    again.stop();
    check();
}

void QuietEntry::check()
{
    if (!waiting)
        return;
    const trigger::Pointer pointer = *waiting;
    if (quiet) {
        QuietRules::Place place{connection.root(xScreenOfGroup(pointer.group, connection.defaultScreen())), {}};
        for (const ScreenScale &screen : currentScreens(pointer.group))
            place.monitors.append(screen.nativeGeometry);
        QString matched;
        const QuietRules::Verdict verdict = quiet->check(rules, place, &matched);
        if (verdict == QuietRules::Verdict::KeyboardGrabbed && waited.elapsed() < patienceMs) {
            again.start();
            return;
        }
        waiting.reset();
        if (!quiet->report(verdict, matched)) {
            emit decided(false);
            return;
        }
    }
    waiting.reset();
    next->start(pointer);
    emit decided(true);
}
