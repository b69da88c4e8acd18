#pragma once

#include "input/QuietRules.h"
#include "settings/SettingsSnapshot.h"
#include "trigger/Entry.h"
#include "x11/OwnConnection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

// An entry in front of another that lets a start through only when the
// quiet rules allow it at that moment: never while another client holds the
// keyboard grab (a lock screen), and, once given the shake's rules, not over
// a full-screen window or an excluded program. The check runs on the GUI
// thread, on a connection of its own; a start from another thread reaches it
// as a queued signal whose arguments Qt copies, as the overlay's starter
// does.
class QuietEntry : public QObject, public trigger::Entry {
    Q_OBJECT

public:
    // `next` gets the starts let through and outlives this object;
    // `trigger` names it in the log ("Double-tap Ctrl").
    QuietEntry(trigger::Entry *next, const QString &trigger, QObject *parent = nullptr);

    // The full-screen rule and the excluded programs, as the shake keeps
    // them. GUI thread. Until then only the lock is checked.
    void setShakeRules(const settings::Shake &shake);
    // A start held back by another client's keyboard grab looks again for up
    // to `ms`, and plays once the grab has gone: a window manager holds the
    // keyboard while the key bound to a command is down, a lock screen until
    // it is unlocked. 0 (the default): held back at once.
    void setGrabPatience(int ms) { patienceMs = ms; }

    void start(const trigger::Pointer &pointer) override;
    // Whether a start waits for another client's grab to end.
    bool waitingForGrab() const { return waiting.has_value(); }

signals:
    // Each start's outcome, once known: handed on, or held back.
    void decided(bool handedOn);
    // The hand-over to the GUI thread; direct when emitted there.
    void requested(QPoint native, int group);

private:
    void take(QPoint native, int group);
    void check();

    trigger::Entry *const next;
    OwnConnection connection;
    std::unique_ptr<QuietRules> quiet; // null without a connection: all pass
    QuietRules::Rules rules = QuietRules::lockOnly();
    int patienceMs = 0;
    std::optional<trigger::Pointer> waiting; // the start being checked, the latest one
    QElapsedTimer waited;
    QTimer again;
};
