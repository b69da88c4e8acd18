/*
 * Binds one hotkey through the desktop's global shortcuts portal and emits activated() when the
 * portal reports it pressed. bind() drops the old session and createSession() asks for a new one;
 * its answer leads to bindShortcut(), which hands over the hotkey. Both steps go through
 * request(), where a call returns a request path first and the real result comes as a Response
 * signal, routed by onResponse() to answered(). One request is tracked at a time, in waiting,
 * requestPath and early, while generation tells replies to a superseded bind() from current ones.
 */
#include "desktop/ShortcutPortal.h"

#include "desktop/SessionBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QKeySequence>
#include <QVariantMap>
#include <QtDebug>

#include <utility>

namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kRequest[] = "org.freedesktop.portal.Request";
constexpr char kSession[] = "org.freedesktop.portal.Session";
// The one shortcut's id in the session.
constexpr char kShortcutId[] = "locate";
// A portal that has not answered a call by then is not there. The calls are
// asynchronous either way: this only bounds when we say so.
constexpr int kCallTimeoutMs = 10000;

constexpr char kNoPortal[] =
    "No desktop shortcut portal answers (org.freedesktop.portal.GlobalShortcuts): the hotkey works only over "
    "X11 (XWayland) windows. Bind \"ringcast --locate\" to a key in the compositor's settings instead";

// One entry of a(sa{sv}): a shortcut's id and its properties.
struct Shortcut {
    QString id;
    QVariantMap properties;
};

// The structure calls give the wire type (sa{sv}); the field order here and in the reading
// operator must stay the same.
QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// Lets QVariant carry these types, as bindShortcut() needs. The macro specialises a Qt template,
// so it has to stand outside any namespace.
Q_DECLARE_METATYPE(Shortcut)
Q_DECLARE_METATYPE(QList<Shortcut>)

namespace portal {

namespace {

// Qt's keys as the shortcut form names them: X key symbol names.
QString keyName(int key)
{
    // Qt's codes for letters and digits equal their ASCII characters: Key_M becomes "M" and then
    // "m". Lowercasing leaves digits alone.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QString(QChar(key)).toLower();
    // The F keys have consecutive codes, so Key_F12 gives 11 + 1, "F12".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    static const struct {
        int key;
        const char *name;
    } kNames[] = {
        {Qt::Key_Space, "space"},         {Qt::Key_Return, "Return"},        {Qt::Key_Enter, "KP_Enter"},
        {Qt::Key_Escape, "Escape"},       {Qt::Key_Tab, "Tab"},              {Qt::Key_Backspace, "BackSpace"},
        {Qt::Key_Delete, "Delete"},       {Qt::Key_Insert, "Insert"},        {Qt::Key_Home, "Home"},
        {Qt::Key_End, "End"},             {Qt::Key_PageUp, "Page_Up"},       {Qt::Key_PageDown, "Page_Down"},
        {Qt::Key_Left, "Left"},           {Qt::Key_Right, "Right"},          {Qt::Key_Up, "Up"},
        {Qt::Key_Down, "Down"},           {Qt::Key_Print, "Print"},          {Qt::Key_Pause, "Pause"},
        {Qt::Key_Minus, "minus"},         {Qt::Key_Equal, "equal"},          {Qt::Key_Comma, "comma"},
        {Qt::Key_Period, "period"},       {Qt::Key_Slash, "slash"},          {Qt::Key_Backslash, "backslash"},
        {Qt::Key_Semicolon, "semicolon"}, {Qt::Key_Apostrophe, "apostrophe"}, {Qt::Key_QuoteLeft, "grave"},
        {Qt::Key_BracketLeft, "bracketleft"}, {Qt::Key_BracketRight, "bracketright"},
    };
    for (const auto &entry : kNames)
        if (entry.key == key)
            return QLatin1String(entry.name);
    // A null string means the key has no name here; the shortcut is then bound without a preferred
    // trigger.
    return QString();
}

} // namespace

// Turns Qt's text into the portal's form, with modifiers in a fixed order and the key last:
// "Ctrl+Alt+M" becomes "CTRL+ALT+m". An unreadable hotkey or an unnamed key gives an empty string.
QString preferredTrigger(const QString &hotkey)
{
    const QKeySequence sequence = QKeySequence::fromString(hotkey, QKeySequence::PortableText);
    if (sequence.isEmpty())
        return QString();
    // Only the first chord of a sequence is used. The integer holds the key and its modifiers as
    // bits, so the mask below takes the modifiers off before the key is looked up.
    const int chord = sequence[0];
    const QString key = keyName(chord & ~int(Qt::KeyboardModifierMask));
    if (key.isEmpty())
        return QString();
    QStringList parts;
    if (chord & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (chord & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (chord & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (chord & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

} // namespace portal

ShortcutPortal::ShortcutPortal(QObject *parent) : QObject(parent)
{
    // Without this registration QtDBus cannot write the shortcut list into the BindShortcuts call.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
}

ShortcutPortal::~ShortcutPortal()
{
    closeSession();
}

void ShortcutPortal::bind(const QString &wanted)
{
    // Binding the same hotkey again keeps the running session. The started flag lets the first
    // call through whatever hotkey holds, an empty one included.
    if (started && wanted == hotkey)
        return;
    started = true;
    hotkey = wanted;
    // Makes the reply handlers of earlier calls return without touching the state, which now
    // belongs to this bind().
    ++generation;
    closeSession();
    if (hotkey.isEmpty()) {
        qDebug() << "No hotkey set: nothing bound through the shortcut portal";
        return;
    }
    createSession();
}

void ShortcutPortal::createSession()
{
    // The order matters: sessionBus() itself connects, so it is reached only when a bus is known.
    if (!desktopbus::sessionBusKnown() || !QDBusConnection::sessionBus().isConnected()) {
        unavailable(QStringLiteral("no session bus"));
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!listening) {
        // No sender named: Qt would ask the bus for the name's owner and wait.
        // The handlers hear the portal's unique name only.
        bus.connect(QString(), QString(), QLatin1String(kRequest), QStringLiteral("Response"), this,
                    SLOT(onResponse(QDBusMessage)));
        bus.connect(QString(), QString(), QLatin1String(kShortcuts), QStringLiteral("Activated"), this,
                    SLOT(onActivated(QDBusMessage)));
        // The two subscriptions name no path or session, so they serve later sessions as well and
        // are made once per object.
        listening = true;
    }
    // A fresh number for each request keeps the request paths apart. The first session uses
    // "ringcast1" and "ringcast_session1", its BindShortcuts call "ringcast2".
    const QString token = QStringLiteral("ringcast%1").arg(++tokens);
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kShortcuts), QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), QStringLiteral("ringcast_session%1").arg(tokens)}};
    request(Step::CreateSession, call, token);
}

// Needs the session handle that answered() has just stored.
void ShortcutPortal::bindShortcut()
{
    const QString token = QStringLiteral("ringcast%1").arg(++tokens);
    QVariantMap properties{{QStringLiteral("description"),
                            QCoreApplication::translate("ShortcutPortal", "Find the pointer")}};
    const QString trigger = portal::preferredTrigger(hotkey);
    if (!trigger.isEmpty())
        properties.insert(QStringLiteral("preferred_trigger"), trigger);
    else
        qDebug().noquote() << "The hotkey" << hotkey << "has no name for the shortcut portal: the desktop asks for one";
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kShortcuts), QStringLiteral("BindShortcuts"));
    // The handle is wrapped as an object path because D-Bus gives paths a type of their own; a
    // plain string would not match the method's signature.
    call << QVariant::fromValue(QDBusObjectPath(session))
         << QVariant::fromValue(QList<Shortcut>{{QLatin1String(kShortcutId), properties}}) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    request(Step::BindShortcuts, call, token);
}

void ShortcutPortal::request(Step step, QDBusMessage call, const QString &token)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The portal answers at a path it makes from our name and the token;
    // listening there before the call leaves no gap for the answer.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    // From the unique name ":1.42" and the token "ringcast1" this makes
    // ".../request/1_42/ringcast1".
    requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    waiting = step;
    // A Response kept for an earlier request must not be taken for this one's.
    early.reset();
    const unsigned ours = generation;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ours](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        // A newer bind() may have set waiting and requestPath for its own request; an outdated
        // reply must leave them alone.
        if (ours != generation)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isError()) {
            // With no step pending, onResponse() ignores whatever still comes for this call.
            waiting = Step::None;
            unavailable(reply.error().name());
            return;
        }
        // The unique name of whoever replied. onResponse() and onActivated() compare senders with
        // it, and closeSession() addresses it.
        owner = reply.reply().service();
        // An older portal answers at a path of its own choosing.
        requestPath = reply.value().path();
        // The Response can arrive before this reply. The exchange empties early and passes on a
        // temporary, which stays valid although answered() may start the next request, and that
        // resets early.
        if (early && early->path() == requestPath)
            answered(*std::exchange(early, std::nullopt));
    });
}

void ShortcutPortal::onResponse(const QDBusMessage &message)
{
    if (waiting == Step::None)
        return;
    // Before the first reply the portal's unique name is unknown, so the sender cannot be checked
    // yet. The message is kept, the latest one only, and the reply handler in request() judges it
    // by its path.
    if (owner.isEmpty()) {
        early = message;
        return;
    }
    // The subscription filters neither sender nor path, so both are compared here.
    if (message.service() == owner && message.path() == requestPath)
        answered(message);
}

void ShortcutPortal::answered(const QDBusMessage &response)
{
    // Cleared before anything else, so that a repeated Response is ignored and bindShortcut() can
    // set the next step below.
    const Step step = std::exchange(waiting, Step::None);
    const QList<QVariant> args = response.arguments();
    if (args.size() < 2 || !args.at(0).canConvert<uint>())
        return;
    const uint code = args.at(0).toUInt();
    // Nested D-Bus containers arrive undecoded as QDBusArgument; qdbus_cast turns them into the Qt
    // type, here and for the shortcut list below.
    const QVariantMap results = qdbus_cast<QVariantMap>(args.at(1));
    // Any code but 0 ends the attempt; nothing is retried until bind() is called with another
    // hotkey.
    if (code != 0) {
        qWarning().noquote() << "The shortcut portal did not bind the hotkey" << hotkey
                             << QStringLiteral("(response %1): bind \"ringcast --locate\" in the compositor instead").arg(code);
        return;
    }
    if (step == Step::CreateSession) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // Takes the handle as an object path or as a string. A missing entry becomes an empty
        // string and is reported as unavailable.
        session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        if (session.isEmpty()) {
            unavailable(QStringLiteral("no session handle"));
            return;
        }
        bindShortcut();
        return;
    }
    // The portal may describe a trigger other than the preferred one. It serves the debug line
    // alone; when there is none, the requested hotkey is logged.
    QString trigger;
    for (const Shortcut &shortcut : qdbus_cast<QList<Shortcut>>(results.value(QStringLiteral("shortcuts"))))
        if (shortcut.id == QLatin1String(kShortcutId))
            trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    qDebug().noquote() << "Hotkey bound through the shortcut portal:" << (trigger.isEmpty() ? hotkey : trigger);
}

void ShortcutPortal::onActivated(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    // Until the owner and the session are known no activation can be ours. The size check protects
    // the two at() calls below, which need the session path and the shortcut id.
    if (owner.isEmpty() || session.isEmpty() || message.service() != owner || args.size() < 2)
        return;
    const QString from = args.at(0).value<QDBusObjectPath>().path();
    // The session must match as well as the id, since each session uses the same id: a late signal
    // from a closed session is dropped.
    if (from == session && args.at(1).toString() == QLatin1String(kShortcutId))
        emit activated();
}

void ShortcutPortal::closeSession()
{
    if (session.isEmpty())
        return;
    // A session is stored only after owner is set, so the call has an addressee. The exchange
    // clears session at once, which makes a second close do nothing and stops activations from the
    // old session.
    const QDBusMessage close = QDBusMessage::createMethodCall(owner, std::exchange(session, QString()),
                                                              QLatin1String(kSession), QStringLiteral("Close"));
    // Nobody waits for the answer.
    QDBusConnection::sessionBus().send(close);
    // An answer still due to a BindShortcuts call on the closed session is no longer wanted.
    waiting = Step::None;
}

void ShortcutPortal::unavailable(const QString &why)
{
    qDebug().noquote() << "Shortcut portal:" << why;
    // Each failure gets its debug line, but the long warning appears once per object, however
    // often bind() is tried again.
    if (std::exchange(warned, true))
        return;
    qWarning() << kNoPortal;
}
