#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A private session bus (Debian's dbus-daemon, with no service to start on
// demand), and on it, once `serve()` is called, a stand-in for the
// desktop's notification service (fakenotifications) in a process of its
// own, which tells what it is shown.
class NotificationBus {
public:
    struct Shown {
        QString appName, appIcon, summary, body, desktopEntry;
    };

    NotificationBus();
    ~NotificationBus();
    NotificationBus(const NotificationBus &) = delete;
    NotificationBus &operator=(const NotificationBus &) = delete;

    bool ok() const { return !address.isEmpty(); }
    // For the program's environment.
    QString environment() const { return QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address; }
    // Starts the service; `capabilities` are what it claims to read. True
    // once it holds its name.
    bool serve(const QStringList &capabilities = {QStringLiteral("body")});
    // What the service has been shown so far.
    QList<Shown> shown();

private:
    QTemporaryDir dir;
    QProcess daemon;
    QProcess service;
    QString address;
    QList<Shown> seen;
};
