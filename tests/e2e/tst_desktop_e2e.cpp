/*
 * Checks the installed program from the desktop's side: that the menu entry's command finds and
 * starts the binary, and that the settings dialog's title follows the locale variables. The first
 * test reads the entry as a launcher would and starts its command twice. The second starts
 * --settings once per row and looks for the window by title on the X server.
 */
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

using testsupport::RingcastProcess;

// The real program as the desktop starts it: from its menu entry, in the
// user's language.
class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void menuEntryStartsTheProgram();
    void dialogSpeaksTheUsersLanguage_data();
    void dialogSpeaksTheUsersLanguage();

private:
    testsupport::TempConfig config;
};

void DesktopTest::menuEntryStartsTheProgram()
{
    // A desktop entry has the INI layout of groups and keys, so QSettings can read it.
    QSettings entry(RINGCAST_DATA_DIR "/ringcast-menu.desktop", QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    QCOMPARE(entry.value("Name").toString(), QStringLiteral("Ringcast"));
    // An entry with this key set to true is hidden from menus; here the key may not appear at all.
    QVERIFY(!entry.contains("NoDisplay"));
    // It shows no window: a launcher waiting for one would show a busy pointer.
    QCOMPARE(entry.value("StartupNotify").toString(), QStringLiteral("false"));

    // As a launcher runs it, with the program on the PATH as when installed.
    const QStringList path{QFileInfo(testsupport::ringcastBinary()).absolutePath()};
    // Given a path list, findExecutable() searches only there, so a copy of the program installed
    // elsewhere on the machine cannot satisfy the test.
    const QString tryExec = QStandardPaths::findExecutable(entry.value("TryExec").toString(), path);
    QCOMPARE(tryExec, testsupport::ringcastBinary());
    QStringList exec = QProcess::splitCommand(entry.value("Exec").toString());
    // Must come before takeFirst(), which may not be called on an empty list.
    QVERIFY(!exec.isEmpty());
    // takeFirst() also removes the program's name, so what is left in exec are the arguments for
    // both starts below.
    QCOMPARE(QStandardPaths::findExecutable(exec.takeFirst(), path), testsupport::ringcastBinary());

    RingcastProcess first(exec);
    QVERIFY(first.waitForLine("Ringcast started"));
    // Again while it runs: what a second start does.
    RingcastProcess second(exec);
    QCOMPARE(second.waitForExit(), 0);
    QVERIFY(second.lines().contains(QStringLiteral("Ringcast is already running on this display")));
    // The second start has ended with 0, and the first must outlive it: still running after
    // another 200 ms.
    QCOMPARE(first.waitForExit(200), RingcastProcess::kTimedOut);
}

void DesktopTest::dialogSpeaksTheUsersLanguage_data()
{
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("title");
    const QString english = QStringLiteral("Ringcast Settings");
    const QString german = QStringLiteral("Ringcast-Einstellungen");
    QTest::newRow("de") << QStringList{"LANG=de_DE.UTF-8"} << german;
    QTest::newRow("fr") << QStringList{"LANG=fr_FR.UTF-8"} << QString::fromUtf8("Paramètres de Ringcast");
    QTest::newRow("es") << QStringList{"LANG=es_ES.UTF-8"} << QString::fromUtf8("Configuración de Ringcast");
    QTest::newRow("C") << QStringList{"LANG=C"} << english;
    QTest::newRow("en_US") << QStringList{"LANG=en_US.UTF-8"} << english;
    // With no translation to load, the dialog falls back to the English source text.
    QTest::newRow("it: no catalogue of ours") << QStringList{"LANG=it_IT.UTF-8"} << english;
    QTest::newRow("messages in German") << QStringList{"LANG=C", "LC_MESSAGES=de_DE.UTF-8"} << german;
    // LC_ALL overrides LANG and the single LC_ categories, so the German LANG has no effect.
    QTest::newRow("LC_ALL over LANG") << QStringList{"LANG=de_DE.UTF-8", "LC_ALL=C"} << english;
    // LANGUAGE is a list in order of preference: "it" has no catalogue, so "fr" is taken, ahead of
    // both "de" and LANG.
    QTest::newRow("first listed language we have")
        << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=it:fr:de"} << QString::fromUtf8("Paramètres de Ringcast");
    QTest::newRow("English listed first") << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=en:de"} << english;
}

void DesktopTest::dialogSpeaksTheUsersLanguage()
{
    QFETCH(QStringList, env);
    QFETCH(QString, title);
    xsupport::XConnection x;
    QVERIFY(x.ok());
    RingcastProcess process({"--settings"}, env);
    // If the window does not appear, the program's own lines become the failure message.
    QVERIFY2(x.waitForWindow(title), qPrintable(process.lines().join('\n')));
}

QTEST_MAIN(DesktopTest)
#include "tst_desktop_e2e.moc"
