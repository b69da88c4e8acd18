#include "tests/e2e/NotificationBus.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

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

void end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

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
    if (!daemon.waitForStarted() || !daemon.waitForReadyRead(testsupport::scaledTimeout(5000)))
        return;
    address = QString::fromUtf8(daemon.readLine()).trimmed();
}

NotificationBus::~NotificationBus()
{
    end(service);
    end(daemon);
}

bool NotificationBus::serve(const QStringList &capabilities)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    service.setProcessEnvironment(env);
    service.start(QStringLiteral(FAKE_NOTIFICATIONS), capabilities);
    return service.waitForStarted() && service.waitForReadyRead(testsupport::scaledTimeout(5000))
           && service.readLine().trimmed() == "ready";
}

QList<NotificationBus::Shown> NotificationBus::shown()
{
    service.waitForReadyRead(0); // takes in what has come
    while (service.canReadLine()) {
        const QJsonObject line = QJsonDocument::fromJson(service.readLine()).object();
        seen.append({line.value("appName").toString(), line.value("appIcon").toString(),
                     line.value("summary").toString(), line.value("body").toString(),
                     line.value("desktopEntry").toString()});
    }
    return seen;
}
