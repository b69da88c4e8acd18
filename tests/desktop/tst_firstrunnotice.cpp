/*
 * Builds the first-run notice for combinations of hotkey, mouse shake and language, and compares
 * its summary and body with texts written out in full. Each row loads its translations first and
 * then asks for the notice, which is given only the hotkey and the shake: the language reaches it
 * through what Translations has set up.
 */
#include "desktop/FirstRunNotice.h"
#include "desktop/Translations.h"

#include <QtTest>

// The first-run notice's text: how to call the program as set up, in the
// user's language.
class FirstRunNoticeTest : public QObject {
    Q_OBJECT

private slots:
    void namesTheTriggers_data();
    void namesTheTriggers();
};

void FirstRunNoticeTest::namesTheTriggers_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<bool>("shake");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    // Shared by the English rows. The leading newline puts it on a line of its own below the
    // sentence about the triggers.
    const QString settings = QString::fromUtf8(
        "\nTo change this, right-click “Ringcast” in the applications menu and choose “Settings”, or run "
        "“ringcast --settings”.");
    QTest::newRow("hotkey and shake") << "C" << "Ctrl+Alt+M" << true << "Ringcast is running"
                                      << "Press Ctrl+Alt+M or shake the mouse to find the pointer." + settings;
    QTest::newRow("hotkey only") << "C" << "Ctrl+Alt+M" << false << "Ringcast is running"
                                 << "Press Ctrl+Alt+M to find the pointer." + settings;
    QTest::newRow("another hotkey") << "C" << "Meta+F12" << true << "Ringcast is running"
                                    << "Press Meta+F12 or shake the mouse to find the pointer." + settings;
    // An empty hotkey means that none is set. The shake then opens the sentence, so its wording
    // differs from the end of the combined one.
    QTest::newRow("shake only") << "C" << "" << true << "Ringcast is running"
                                << "Shake the mouse to find the pointer." + settings;
    // Even with no trigger the notice still says how to reach the settings.
    QTest::newRow("neither") << "C" << "" << false << "Ringcast is running"
                             << "No hotkey is set and the mouse shake is off." + settings;
    // The keys as the user's keyboard names them, from Qt's own catalogue.
    QTest::newRow("de") << "de_DE" << "Ctrl+Alt+M" << true << "Ringcast läuft"
                        << QString::fromUtf8("Drücken Sie Strg+Alt+M oder schütteln Sie die Maus, um den "
                                             "Mauszeiger zu finden.\nÄndern können Sie das im Anwendungsmenü: Klicken "
                                             "Sie mit der rechten Maustaste auf „Ringcast“ und wählen "
                                             "Sie „Einstellungen“, oder starten Sie „ringcast --settings“.");
    QTest::newRow("es, shake only") << "es_ES" << "" << true << "Ringcast está en marcha"
                                    << QString::fromUtf8("Sacuda el ratón para encontrar el puntero.\nPara "
                                                         "cambiarlo, haga clic con el botón derecho en «Ringcast» "
                                                         "en el menú de aplicaciones y elija «Configuración», o "
                                                         "ejecute «ringcast --settings».");
    // The hotkey goes in as "Ctrl+Alt+M" in each language and only its key names are translated:
    // "Control" here, "Strg" in German.
    QTest::newRow("es, hotkey") << "es_ES" << "Ctrl+Alt+M" << false << "Ringcast está en marcha"
                                << QString::fromUtf8("Pulse Control+Alt+M para encontrar el puntero.\nPara "
                                                     "cambiarlo, haga clic con el botón derecho en «Ringcast» "
                                                     "en el menú de aplicaciones y elija «Configuración», o "
                                                     "ejecute «ringcast --settings».");
}

void FirstRunNoticeTest::namesTheTriggers()
{
    QFETCH(QString, locale);
    QFETCH(QString, hotkey);
    QFETCH(bool, shake);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    // Has to be made before the notice and stay alive while the text is built, hence a named
    // object and not a temporary.
    const Translations translations{QLocale(locale), QStringLiteral(RINGCAST_QM_DIR)};
    const firstrun::Notice notice = firstrun::notice(hotkey, shake);
    QCOMPARE(notice.summary, summary);
    // Compares the whole text, so a sentence that fell back to English fails the German and
    // Spanish rows.
    QCOMPARE(notice.body, body);
}

QTEST_MAIN(FirstRunNoticeTest)
#include "tst_firstrunnotice.moc"
