/*
 * Starts the real program without a settings file and watches what reaches a notification service
 * on a private bus. The settings file is the program's memory: it appears once the notification
 * has been shown, and a later start that finds it stays quiet. The tests cover a working service,
 * a bus without one, and no bus at all; in the last two the file must not appear, so that the next
 * start tries again.
 */
#include "tests/e2e/NotificationBus.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

using testsupport::RingcastProcess;
using testsupport::scaledTimeout;

// The first normal start's notification, through a stand-in notification
// service on a private session bus.
class FirstRunTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void notifiesOnceOnTheFirstStart_data();
    void notifiesOnceOnTheFirstStart();
    void withoutServiceTriesAgainNextStart();
    void withoutBusOnlyALineAfterStartUp_data();
    void withoutBusOnlyALineAfterStartUp();

private:
    testsupport::TempConfig config;
};

void FirstRunTest::init()
{
    // Runs before every test row. A settings file left by the row before would make the next start
    // no longer a first one.
    config.remove();
}

void FirstRunTest::notifiesOnceOnTheFirstStart_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    const QString english = QString::fromUtf8(
        "Press Ctrl+Alt+M or shake the mouse to find the pointer.\n"
        "To change this, right-click “Ringcast” in the applications menu and choose “Settings”, or run "
        "“ringcast --settings”.");
    QTest::newRow("C") << "C.UTF-8" << QStringList{"body"} << "Ringcast is running" << english;
    // The same text is expected whether or not the service claims markup support, so the
    // capability must not change the body.
    QTest::newRow("service reads markup") << "C.UTF-8" << QStringList{"body", "body-markup"}
                                          << "Ringcast is running" << english;
    QTest::newRow("de") << "de_DE.UTF-8" << QStringList{"body"} << QString::fromUtf8("Ringcast läuft")
                        << QString::fromUtf8("Drücken Sie Strg+Alt+M oder schütteln Sie die Maus, um den "
                                             "Mauszeiger zu finden.\nÄndern können Sie das im Anwendungsmenü: Klicken "
                                             "Sie mit der rechten Maustaste auf „Ringcast“ und wählen "
                                             "Sie „Einstellungen“, oder starten Sie „ringcast --settings“.");
}

void FirstRunTest::notifiesOnceOnTheFirstStart()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, capabilities);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    // A new bus for each row, so the list of shown notifications starts empty.
    NotificationBus bus;
    QVERIFY(bus.ok());
    // The service has to hold its name before the program starts, or the program would find nobody
    // to notify.
    QVERIFY(bus.serve(capabilities));
    {
        // The braces end this object's life before the second start, so that one does not meet a
        // program already running.
        RingcastProcess first(QStringList(), {bus.environment(), "LANG=" + lang});
        QVERIFY(first.waitForLine("Ringcast started"));
        // The notification crosses two processes and arrives some time after the start line, so it
        // is polled for rather than read once.
        QTRY_COMPARE_WITH_TIMEOUT(bus.shown().size(), 1, scaledTimeout(5000));
        const NotificationBus::Shown shown = bus.shown().first();
        QCOMPARE(shown.appName, QStringLiteral("Ringcast"));
        QCOMPARE(shown.appIcon, QStringLiteral("ringcast"));
        QCOMPARE(shown.summary, summary);
        QCOMPARE(shown.body, body);
        QCOMPARE(shown.desktopEntry, QStringLiteral("ringcast"));
        QVERIFY(first.waitForLine("First-run notification shown"));
        // Empty, so every setting keeps its default; it marks the word as said.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(config.settingsPath()), scaledTimeout(5000));
        QCOMPARE(config.read(), QByteArray());
    }
    // Same bus, same language, same service: the settings file is all that tells this start from
    // the first.
    RingcastProcess second(QStringList(), {bus.environment(), "LANG=" + lang});
    QVERIFY(second.waitForLine("Ringcast started"));
    // A negative half: as long again as the first start took to be heard.
    QTest::qWait(scaledTimeout(1000));
    // The list covers both starts, so 1 means that the second added nothing.
    QCOMPARE(bus.shown().size(), 1);
    // The text is the shared beginning of the "shown" and "not sent" lines, so neither may occur.
    QCOMPARE(second.countLines("First-run notification"), 0);
}

void FirstRunTest::withoutServiceTriesAgainNextStart()
{
    // The bus runs but serve() is not called yet. Nobody owns the notification name and the bus
    // has no service to start for it, hence the ServiceUnknown error.
    NotificationBus bus;
    QVERIFY(bus.ok());
    {
        RingcastProcess first(QStringList(), {bus.environment()});
        QVERIFY(first.waitForLine("First-run notification not sent: org.freedesktop.DBus.Error.ServiceUnknown"));
        // A failed attempt must not leave the file, or the user would never get the message.
        QVERIFY(!QFile::exists(config.settingsPath()));
    }
    // The service joins the same bus between the two starts; the second must then deliver what the
    // first could not.
    QVERIFY(bus.serve());
    RingcastProcess second(QStringList(), {bus.environment()});
    QTRY_COMPARE_WITH_TIMEOUT(bus.shown().size(), 1, scaledTimeout(5000));
}

void FirstRunTest::withoutBusOnlyALineAfterStartUp_data()
{
    QTest::addColumn<QStringList>("env");
    // Nor a bus socket in XDG_RUNTIME_DIR: the test's runtime folder has none.
    QTest::newRow("no bus address") << QStringList{"DBUS_SESSION_BUS_ADDRESS"};
    // Here the variable is set but its socket does not exist, so connecting fails. Both rows must
    // end in the same line.
    QTest::newRow("address of no bus") << QStringList{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"};
}

void FirstRunTest::withoutBusOnlyALineAfterStartUp()
{
    QFETCH(QStringList, env);
    RingcastProcess process(QStringList(), env);
    QVERIFY(process.waitForLine("First-run notification not sent: no session bus"));
    // Looked for once start-up is over, so the start waits for no bus.
    const QStringList lines = process.lines();
    // The first condition is needed because indexOf() gives -1 for a missing line, and -1 would
    // pass the comparison with any index found.
    QVERIFY2(lines.indexOf("Ringcast started") >= 0
                 && lines.indexOf("Ringcast started") < lines.indexOf("First-run notification not sent: no session bus"),
             qPrintable(lines.join('\n')));
    // One attempt and one line: the program does not keep retrying or repeating itself.
    QCOMPARE(process.countLines("First-run notification"), 1);
    // The lack of a bus is no reason to leave; the program must still be running after 200 ms.
    QCOMPARE(process.waitForExit(200), RingcastProcess::kTimedOut);
    QVERIFY(!QFile::exists(config.settingsPath()));
}

QTEST_MAIN(FirstRunTest)
#include "tst_firstrun.moc"
