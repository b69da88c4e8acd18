#include "tests/e2e/PortalBus.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

using testsupport::RingcastProcess;
using testsupport::scaledTimeout;

namespace {

// Only a part of the warning; the tests find the whole line by it.
const QString kNoPortal = QStringLiteral("No desktop shortcut portal answers");

} // namespace

// The hotkey through the desktop's shortcut portal, in a Wayland session
// (a display name only: the program runs on the test's Xvfb), against a
// stand-in portal on a private session bus.
class ShortcutPortalTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void storedHotkeyIsBound_data();
    void storedHotkeyIsBound();
    void activationPlaysAtThePointer_data();
    void activationPlaysAtThePointer();
    void changedHotkeyIsBoundAnew();
    void noPortalWarnsOnce_data();
    void noPortalWarnsOnce();
    void notAskedOutsideWayland();

private:
    // The Wayland display name makes the program turn to the portal; notAskedOutsideWayland()
    // passes the bus alone to show the difference.
    QStringList session(const PortalBus &portal) const
    {
        return {"WAYLAND_DISPLAY=wl-test", portal.environment()};
    }

    testsupport::TempConfig config;
    xsupport::XConnection x;
};

void ShortcutPortalTest::init()
{
    QVERIFY(x.ok());
    // A hotkey stored by an earlier test must not reach the next one, which may count on the
    // default.
    config.remove();
}

void ShortcutPortalTest::storedHotkeyIsBound_data()
{
    QTest::addColumn<QByteArray>("stored"); // the settings file's line, empty for none
    QTest::addColumn<QString>("trigger");
    QTest::newRow("default") << QByteArray() << "CTRL+ALT+m";
    // Meta becomes LOGO, and the modifiers come in a fixed order rather than the file's:
    // Meta+Shift+F8 is expected as SHIFT+LOGO+F8.
    QTest::newRow("own") << QByteArray("hotkey=Meta+Shift+F8") << "SHIFT+LOGO+F8";
    // The file holds the escape \x20ac, a character with no trigger name. The shortcut must still
    // be bound, only without a trigger.
    QTest::newRow("no name for its key") << QByteArray("hotkey=Ctrl+\\x20ac") << QString();
}

void ShortcutPortalTest::storedHotkeyIsBound()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, trigger);
    if (!stored.isEmpty())
        config.write("[General]\n" + stored + "\n");
    PortalBus portal;
    QVERIFY(portal.serve());
    RingcastProcess ringcast(QStringList(), session(portal));
    // Waiting first also keeps first() below from being called on an empty list.
    QVERIFY(portal.waitForCalls("BindShortcuts", 1));
    const QJsonObject bind = portal.calls("BindShortcuts").first();
    QCOMPARE(bind.value("session").toString(), portal.calls("CreateSession").first().value("session").toString());
    QCOMPARE(bind.value("id").toString(), QStringLiteral("locate"));
    QCOMPARE(bind.value("description").toString(), QStringLiteral("Find the pointer"));
    QCOMPARE(bind.value("trigger").toString(), trigger);
    // A missing trigger and an empty one both read as an empty string above; this tells them
    // apart.
    QCOMPARE(bind.value("hasTrigger").toBool(), !trigger.isEmpty());
    QVERIFY(ringcast.waitForLine("Hotkey bound through the shortcut portal: " + (trigger.isEmpty() ? "chosen" : trigger)));
    QCOMPARE(ringcast.countLines(kNoPortal), 0);
}

void ShortcutPortalTest::activationPlaysAtThePointer_data()
{
    QTest::addColumn<QStringList>("portalArgs");
    QTest::newRow("answer after the reply") << QStringList();
    // The portal's answer may overtake the reply to the call; a program that began to listen only
    // after the reply would miss it.
    QTest::newRow("answer before the reply") << QStringList{"--answer-first"};
}

void ShortcutPortalTest::activationPlaysAtThePointer()
{
    QFETCH(QStringList, portalArgs);
    PortalBus portal;
    QVERIFY(portal.serve(portalArgs));
    RingcastProcess ringcast(QStringList(), session(portal));
    QVERIFY(ringcast.waitForLine("Hotkey bound through the shortcut portal"));
    // Moved after the binding, so the position logged below must be read at the activation, not at
    // the start.
    x.movePointer(333, 444);
    // Another shortcut's press is not ours.
    portal.say("activate other");
    QVERIFY(!ringcast.waitForLine("Animation started", 500));
    portal.say("activate locate");
    QVERIFY(ringcast.waitForLine("Animation started at position: QPoint(333,444)"));
    // Counts over the whole log, so the other shortcut's press has left no late animation either.
    QCOMPARE(ringcast.countLines("Animation started"), 1);
}

void ShortcutPortalTest::changedHotkeyIsBoundAnew()
{
    PortalBus portal;
    QVERIFY(portal.serve());
    RingcastProcess ringcast(QStringList(), session(portal));
    QVERIFY(ringcast.waitForLine("Hotkey bound through the shortcut portal: CTRL+ALT+m"));
    // Kept to tell later which of the two sessions was closed.
    const QString first = portal.calls("CreateSession").first().value("session").toString();

    config.write("[General]\nhotkey=Ctrl+Shift+F8\n");
    QVERIFY(portal.waitForCalls("BindShortcuts", 2));
    QCOMPARE(portal.calls("CreateSession").size(), 2);
    QCOMPARE(portal.calls("BindShortcuts").last().value("trigger").toString(), QStringLiteral("CTRL+SHIFT+F8"));
    QVERIFY(portal.waitForCalls("Close", 1));
    // It must be the old session that goes; closing the new one would lose the hotkey just bound.
    QCOMPARE(portal.calls("Close").first().value("session").toString(), first);
    QVERIFY(ringcast.waitForLine("Hotkey bound through the shortcut portal: CTRL+SHIFT+F8"));

    // The closed session's presses are not heard; the new one's are.
    x.movePointer(100, 120);
    portal.say("activate-stale locate");
    QVERIFY(!ringcast.waitForLine("Animation started", 500));
    portal.say("activate locate");
    QVERIFY(ringcast.waitForLine("Animation started at position: QPoint(100,120)"));

    // No hotkey: the session closed, nothing bound.
    config.write("[General]\nhotkey=\n");
    QVERIFY(portal.waitForCalls("Close", 2));
    QVERIFY(ringcast.waitForLine("No hotkey set: nothing bound through the shortcut portal"));
    // Still the two earlier binds: an empty hotkey must not be sent as a shortcut without a
    // trigger.
    QCOMPARE(portal.calls("BindShortcuts").size(), 2);
}

void ShortcutPortalTest::noPortalWarnsOnce_data()
{
    QTest::addColumn<bool>("withBus");
    QTest::newRow("bus without portal") << true;
    QTest::newRow("no bus") << false;
}

void ShortcutPortalTest::noPortalWarnsOnce()
{
    QFETCH(bool, withBus);
    // Created for both rows, but only the first passes its address to the program.
    PrivateBus bus;
    QVERIFY(bus.ok());
    QStringList env{"WAYLAND_DISPLAY=wl-test"};
    if (withBus)
        env << bus.environment();
    RingcastProcess ringcast(QStringList(), env);
    QVERIFY(ringcast.waitForLine(kNoPortal));
    QVERIFY(ringcast.waitForLine("Ringcast started"));
    // The whole line is kept for its advice, and for its place in the log, from which the later
    // wait starts.
    const QString line = ringcast.lines().filter(kNoPortal).first();
    QVERIFY2(line.contains("Bind \"ringcast --locate\" to a key in the compositor's settings"), qPrintable(line));
    // A new hotkey asks again, and says nothing more.
    config.write("[General]\nhotkey=Ctrl+Shift+F8\n");
    // The search begins just after the warning, so only a newer line counts. It shows that the
    // second attempt has been made before the warnings are counted.
    QVERIFY(ringcast.waitForLine("Shortcut portal:", 5000, ringcast.lines().indexOf(line) + 1));
    QCOMPARE(ringcast.countLines(kNoPortal), 1);
    // The X hotkey still plays over X windows.
    QCOMPARE(ringcast.waitForExit(200), RingcastProcess::kTimedOut);
}

void ShortcutPortalTest::notAskedOutsideWayland()
{
    PortalBus portal;
    QVERIFY(portal.serve());
    // A portal is within reach here, so only the missing Wayland display name can keep the program
    // from asking.
    RingcastProcess ringcast(QStringList(), {portal.environment()});
    QVERIFY(ringcast.waitForLine("Ringcast started"));
    // Leaves time for a late call, which a check right after the start would miss.
    QTest::qWait(500);
    QCOMPARE(portal.calls("CreateSession").size(), 0);
    QCOMPARE(ringcast.countLines(kNoPortal), 0);
    QCOMPARE(ringcast.countLines("Wayland session"), 0);
}

QTEST_MAIN(ShortcutPortalTest)
#include "tst_shortcutportal.moc"
