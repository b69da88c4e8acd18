#include "tests/e2e/NotificationBus.h"

#include <QFile>

namespace {

constexpr char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

NotificationBus::NotificationBus()
{
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QString::fromLatin1(kConfig).arg(dir.path()).toUtf8());
    config.close();
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                  QStringLiteral("--config-file=") + config.fileName()});
    if (!daemon.waitForStarted() || !daemon.waitForReadyRead(5000))
        return;
    address = QString::fromUtf8(daemon.readLine()).trimmed();
}

NotificationBus::~NotificationBus()
{
    if (connection.isConnected())
        QDBusConnection::disconnectFromBus(connection.name());
    daemon.terminate();
    daemon.waitForFinished(3000);
}

bool NotificationBus::serve(const QStringList &claimed)
{
    capabilities = claimed;
    connection = QDBusConnection::connectToBus(address, QStringLiteral("notifications"));
    return connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                     QDBusConnection::ExportAllSlots)
           && connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint NotificationBus::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                             const QString &summary, const QString &body, const QStringList &actions,
                             const QVariantMap &hints, int expireTimeout)
{
    Q_UNUSED(replacesId)
    Q_UNUSED(actions)
    Q_UNUSED(expireTimeout)
    shown.append({appName, appIcon, summary, body, hints});
    return uint(shown.size());
}
