#pragma once

#include "tests/e2e/PrivateBus.h"

#include <QProcess>
#include <QStringList>

// A private session bus and on it, once `serve()` is called, a stand-in for
// the desktop's notification service (fakenotifications) in a process of its
// own, which tells what it is shown.
class NotificationBus {
public:
    struct Shown {
        QString appName, appIcon, summary, body, desktopEntry;
    };

    NotificationBus() = default;
    ~NotificationBus();
    NotificationBus(const NotificationBus &) = delete;
    NotificationBus &operator=(const NotificationBus &) = delete;

    bool ok() const { return bus.ok(); }
    // For the program's environment.
    QString environment() const { return bus.environment(); }
    // Starts the service; `capabilities` are what it claims to read. True
    // once it holds its name.
    bool serve(const QStringList &capabilities = {QStringLiteral("body")});
    // What the service has been shown so far.
    QList<Shown> shown();

private:
    PrivateBus bus;
    QProcess service;
    QList<Shown> seen;
};
