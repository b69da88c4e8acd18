/*
 * Feeds stored hotkey strings to portal::preferredTrigger and compares the trigger string that
 * comes back, one data row per case.
 */
#include "desktop/ShortcutPortal.h"

#include <QtTest>

// The stored hotkey as the shortcut portal's preferred trigger.
class PortalTriggerTest : public QObject {
    Q_OBJECT

private slots:
    void trigger_data();
    void trigger();
};

void PortalTriggerTest::trigger_data()
{
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<QString>("trigger");
    // Modifiers come back in capitals, a letter key in lower case.
    QTest::newRow("default") << "Ctrl+Alt+M" << "CTRL+ALT+m";
    QTest::newRow("every modifier") << "Ctrl+Alt+Shift+Meta+F12" << "CTRL+ALT+SHIFT+LOGO+F12";
    QTest::newRow("digit") << "Alt+5" << "ALT+5";
    QTest::newRow("named key") << "Meta+Space" << "LOGO+space";
    QTest::newRow("punctuation") << "Ctrl+/" << "CTRL+slash";
    QTest::newRow("page key") << "Ctrl+PgDown" << "CTRL+Page_Down";
    QTest::newRow("key alone") << "F9" << "F9";
    // Only the first chord counts; what follows the comma is dropped.
    QTest::newRow("first chord of two") << "Ctrl+A, Ctrl+B" << "CTRL+a";
    // From here on no usable key can be had, and the result must be empty rather than a trigger of
    // modifiers alone.
    QTest::newRow("none") << "" << "";
    QTest::newRow("not a key") << "Ctrl+Nonsense" << "";
    QTest::newRow("no name for the key") << QString::fromUtf8("Ctrl+\u20ac") << "";
    QTest::newRow("modifier only") << "Ctrl+" << "";
}

void PortalTriggerTest::trigger()
{
    QFETCH(QString, hotkey);
    QFETCH(QString, trigger);
    QCOMPARE(portal::preferredTrigger(hotkey), trigger);
}

QTEST_GUILESS_MAIN(PortalTriggerTest)
#include "tst_portaltrigger.moc"
