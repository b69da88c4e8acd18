#include "desktop/FirstRunNotice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QKeySequence>
#include <QStringList>
#include <QVariantMap>
#include <QtDebug>

#include <sys/stat.h>

namespace firstrun {

Notice notice(const QString &hotkey, bool shake)
{
    const QString keys =
        QKeySequence::fromString(hotkey, QKeySequence::PortableText).toString(QKeySequence::NativeText);
    QString call;
    if (!keys.isEmpty() && shake)
        //: %1 is the hotkey as the desktop names its keys, such as Ctrl+Alt+M.
        call = QCoreApplication::translate("FirstRunNotice", "Press %1 or shake the mouse to find the pointer.").arg(keys);
    else if (!keys.isEmpty())
        //: %1 is the hotkey as the desktop names its keys, such as Ctrl+Alt+M.
        call = QCoreApplication::translate("FirstRunNotice", "Press %1 to find the pointer.").arg(keys);
    else if (shake)
        call = QCoreApplication::translate("FirstRunNotice", "Shake the mouse to find the pointer.");
    else
        call = QCoreApplication::translate("FirstRunNotice", "No hotkey is set and the mouse shake is off.");
    const QString settings = QCoreApplication::translate(
        "FirstRunNotice",
        "To change this, open “Ringcast Settings” in the applications menu or run “ringcast --settings”.");
    return {QCoreApplication::translate("FirstRunNotice", "Ringcast is running"), call + QLatin1Char('\n') + settings};
}

} // namespace firstrun

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";

// Without an address, libdbus would start a bus of its own for the display
// (autolaunch): not for a notice that no one would see.
bool sessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

QDBusMessage call(const char *method)
{
    return QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kService),
                                          QLatin1String(method));
}

} // namespace

FirstRunNotifier::FirstRunNotifier(const firstrun::Notice &notice, QObject *parent)
    : QObject(parent), text(notice)
{
}

void FirstRunNotifier::send()
{
    if (!sessionBusKnown() || !QDBusConnection::sessionBus().isConnected()) {
        notSent(QStringLiteral("no session bus"));
        return;
    }
    // A service that reads markup would take a "<" in the hotkey for a tag.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *reply) {
        reply->deleteLater();
        const QDBusPendingReply<QStringList> capabilities = *reply;
        if (capabilities.isError())
            notSent(capabilities.error().name());
        else
            notify(capabilities.value().contains(QLatin1String("body-markup")));
    });
}

void FirstRunNotifier::notify(bool markup)
{
    QDBusMessage message = call("Notify");
    // The menu entry names the program to services that group by it.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("ringcast")}};
    message << QStringLiteral("Ringcast") << 0u << QStringLiteral("ringcast") << text.summary
            << (markup ? text.body.toHtmlEscaped() : text.body) << QStringList() << hints << -1;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *reply) {
        reply->deleteLater();
        const QDBusPendingReply<uint> id = *reply;
        if (id.isError()) {
            notSent(id.error().name());
            return;
        }
        qDebug() << "First-run notification shown";
        emit shown();
    });
}

void FirstRunNotifier::notSent(const QString &why)
{
    qDebug().noquote() << "First-run notification not sent:" << why;
}
