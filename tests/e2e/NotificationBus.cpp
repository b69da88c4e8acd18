/*
 * Runs the fake notification service on the private bus and turns each JSON line it prints into a
 * record kept for later calls.
 */
#include "tests/e2e/NotificationBus.h"

#include <QJsonDocument>
#include <QJsonObject>

NotificationBus::~NotificationBus()
{
    PrivateBus::end(service);
}

bool NotificationBus::serve(const QStringList &capabilities)
{
    return bus.start(service, QStringLiteral(FAKE_NOTIFICATIONS), capabilities);
}

QList<NotificationBus::Shown> NotificationBus::shown()
{
    service.waitForReadyRead(0); // takes in what has come
    // Takes whole lines only; a partial one stays buffered until the next call.
    while (service.canReadLine()) {
        const QJsonObject line = QJsonDocument::fromJson(service.readLine()).object();
        seen.append({line.value("appName").toString(), line.value("appIcon").toString(),
                     line.value("summary").toString(), line.value("body").toString(),
                     line.value("desktopEntry").toString()});
    }
    return seen;
}
