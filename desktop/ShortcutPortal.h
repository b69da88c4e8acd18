#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <optional>

// The hotkey on Wayland, where no client can grab keys: the desktop's
// org.freedesktop.portal.GlobalShortcuts binds it for us and says when it is
// pressed.
namespace portal {

// A hotkey in Qt's portable text, as stored ("Ctrl+Alt+M"), as a trigger in
// the form the portal takes ("CTRL+ALT+m"); empty for none, or for a key
// that has no name there.
QString preferredTrigger(const QString &hotkey);

} // namespace portal

// One session with the portal, holding one shortcut. Every call is
// asynchronous: a bus or a portal that never answers holds nothing up.
// Without a session bus, or with no portal that answers, one warning says
// to bind "ringcast --locate" in the compositor instead.
class ShortcutPortal : public QObject {
    Q_OBJECT

public:
    explicit ShortcutPortal(QObject *parent = nullptr);
    // Closes the session, without waiting.
    ~ShortcutPortal() override;

    // Binds `hotkey` (portable text; empty binds nothing). A new value closes
    // the old session and binds it in a new one; the same value again does
    // nothing.
    void bind(const QString &hotkey);

signals:
    // The portal has reported our shortcut pressed.
    void activated();

private slots:
    // Qt D-Bus calls these by name for the portal's signals.
    void onResponse(const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);

private:
    enum class Step { None, CreateSession, BindShortcuts };

    void createSession();
    void bindShortcut();
    // Sends `call`, expecting its answer as a Response signal at the request
    // path that `token` makes.
    void request(Step step, QDBusMessage call, const QString &token);
    void answered(const QDBusMessage &response);
    void closeSession();
    void unavailable(const QString &why);

    QString hotkey;
    bool started = false;
    bool warned = false;
    bool listening = false;
    unsigned tokens = 0;
    // Requests of an older bind are ignored by their number.
    unsigned generation = 0;
    // The portal's unique name, learnt from its first reply: only it is heard.
    QString owner;
    QString session;
    Step waiting = Step::None;
    QString requestPath;
    // A Response that came before the reply that names the portal.
    std::optional<QDBusMessage> early;
};
