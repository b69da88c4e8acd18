#pragma once

#include "tests/e2e/PrivateBus.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>

// A private session bus with the stand-in shortcut portal (fakeshortcuts) on
// it, in a process of its own, and what it was asked.
class PortalBus {
public:
    PortalBus() = default;
    ~PortalBus();
    PortalBus(const PortalBus &) = delete;
    PortalBus &operator=(const PortalBus &) = delete;

    // Starts the portal with `args` (fakeshortcuts' options); true once it
    // holds its name.
    bool serve(const QStringList &args = {});
    QString environment() const { return bus.environment(); }
    // A line for the portal's input ("activate locate", ...).
    void say(const QByteArray &line);
    // The calls of `kind` ("CreateSession", "BindShortcuts", "Close") so far.
    QList<QJsonObject> calls(const QString &kind);
    bool waitForCalls(const QString &kind, int count);

private:
    PrivateBus bus;
    QProcess portal;
    QList<QJsonObject> seen;
};
