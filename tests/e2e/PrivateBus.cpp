/*
 * Writes a bus configuration into a temporary folder, runs dbus-daemon on it and keeps the address
 * the daemon prints. Services are then started with that address in their environment, and the
 * same routine that can stop them stops the daemon too. The address is the sign of success: it
 * stays empty if a step of the constructor fails.
 */
#include "tests/e2e/PrivateBus.h"

#include "tests/support/TestSupport.h"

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

PrivateBus::PrivateBus()
{
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QString::fromLatin1(kConfig).arg(dir.path()).toUtf8());
    config.close();
    // Without --nofork the daemon would detach, and end() would no longer reach it through this
    // QProcess. The daemon picks its socket's name in the folder itself, so the address is known
    // only once printed.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                  QStringLiteral("--config-file=") + config.fileName()});
    if (!daemon.waitForStarted() || !daemon.waitForReadyRead(testsupport::scaledTimeout(5000)))
        return;
    address = QString::fromUtf8(daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    end(daemon);
}

bool PrivateBus::start(QProcess &service, const QString &program, const QStringList &args) const
{
    // The rest of the test's environment passes through; only the bus address is replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    service.setProcessEnvironment(env);
    service.start(program, args);
    return service.waitForStarted() && service.waitForReadyRead(testsupport::scaledTimeout(5000))
           && service.readLine().trimmed() == "ready";
}

void PrivateBus::end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}
