#pragma once

#include <QProcess>
#include <QTemporaryDir>

// A private session bus: Debian's dbus-daemon, with no service to start on
// demand, for as long as it lives. Stand-in services run on it in processes
// of their own.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool ok() const { return !address.isEmpty(); }
    // For the program's environment.
    QString environment() const { return QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address; }
    // Starts `program` with `args` on the bus; true once it prints "ready".
    bool start(QProcess &service, const QString &program, const QStringList &args) const;
    // Terminates, then kills a process that does not end.
    static void end(QProcess &process);

private:
    QTemporaryDir dir;
    QProcess daemon;
    QString address;
};
