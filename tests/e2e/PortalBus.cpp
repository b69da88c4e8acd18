/*
 * Drives a fake shortcut portal on a private bus: say() writes lines to its standard input,
 * calls() collects the JSON objects it prints.
 */
#include "tests/e2e/PortalBus.h"

#include "tests/support/TestSupport.h"

#include <QJsonDocument>
#include <QtTest>

PortalBus::~PortalBus()
{
    PrivateBus::end(portal);
}

bool PortalBus::serve(const QStringList &args)
{
    return bus.ok() && bus.start(portal, QStringLiteral(FAKE_SHORTCUTS), args);
}

void PortalBus::say(const QByteArray &line)
{
    portal.write(line + '\n');
    portal.waitForBytesWritten(testsupport::scaledTimeout(5000));
}

QList<QJsonObject> PortalBus::calls(const QString &kind)
{
    // Does not wait. Every call read is kept in `seen`, so asking for one kind loses none of the
    // others.
    portal.waitForReadyRead(0);
    while (portal.canReadLine())
        seen.append(QJsonDocument::fromJson(portal.readLine()).object());
    QList<QJsonObject> found;
    for (const QJsonObject &call : seen)
        if (call.value("call").toString() == kind)
            found.append(call);
    return found;
}

bool PortalBus::waitForCalls(const QString &kind, int count)
{
    // Calls made earlier count towards `count` too.
    return QTest::qWaitFor([&] { return calls(kind).size() >= count; }, testsupport::scaledTimeout(5000));
}
