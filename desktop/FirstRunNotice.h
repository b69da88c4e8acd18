#pragma once

#include <QObject>
#include <QString>

// The word a first start has for the user: that ringcast runs, how to call
// it and where its settings are.
namespace firstrun {

struct Notice {
    QString summary;
    QString body; // plain text, one line per paragraph
};

// For the hotkey in Qt's portable text, as stored ("Ctrl+Alt+M"; empty for
// none), shown as the user's keyboard names it, and whether a shake of the
// mouse starts the effect. Translated by the catalogues installed.
Notice notice(const QString &hotkey, bool shake);

} // namespace firstrun

// Shows a notice through the session's notification service
// (org.freedesktop.Notifications on the session bus), without waiting for
// it: each call is asynchronous. Without a session bus or a service, a debug
// line says so and nothing else happens.
class FirstRunNotifier : public QObject {
    Q_OBJECT

public:
    explicit FirstRunNotifier(const firstrun::Notice &notice, QObject *parent = nullptr);

    // Starts sending and returns at once. Call it once.
    void send();

signals:
    // The service has taken the notice.
    void shown();

private:
    void notify(bool markup);
    void notSent(const QString &why);

    firstrun::Notice text;
};
