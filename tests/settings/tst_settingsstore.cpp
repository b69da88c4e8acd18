/*
 * Checks what a settings store reads and writes by comparing it with expected values, with the raw
 * bytes of its file and with QSettings working on that same file. Tests prepare the file through
 * the shared config object or by a commit, then read it back through a new store. Qt Test calls
 * init() before each test function and each data row, so no case depends on a file left by an
 * earlier one.
 */
#include "settings/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

// The settings store against a private configuration folder.
class SettingsStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void storeLivesInPrivateConfigFolder();
    void homeAtRootGivesOneSlash();
    void defaultsWithNoFile();
    void storedTextConverts_data();
    void storedTextConverts();
    void writtenValuesReachTheFile();
    void stringsAsQtWritesThem_data();
    void stringsAsQtWritesThem();
    void handWrittenListReadsAsWritten();
    void commitReportsUnwritableFolder();

private:
    testsupport::TempConfig config;
};

void SettingsStoreTest::init()
{
    config.remove();
}

void SettingsStoreTest::storeLivesInPrivateConfigFolder()
{
    // Organization "Ringcast", application "Settings", native format, user
    // scope: the INI file below XDG_CONFIG_HOME, never the real user's.
    QCOMPARE(settings::Store().fileName(), config.settingsPath());
}

// Both variables are process-wide, so they are put back before the comparison: QCOMPARE returns
// from the function on failure, and later tests would otherwise run with the changed environment.
void SettingsStoreTest::homeAtRootGivesOneSlash()
{
    // Qt's folder is then "//.config"; the name in a warning has one slash.
    const QByteArray home = qgetenv("HOME");
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", "/");
    qunsetenv("XDG_CONFIG_HOME");
    const QString name = settings::Store().fileName();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", configHome);
    QCOMPARE(name, QStringLiteral("/.config/Ringcast/Settings.conf"));
}

// The expected values are spelled out here, so changing a default means changing this list too.
// The last check shows that reading alone creates no file.
void SettingsStoreTest::defaultsWithNoFile()
{
    const settings::Store store;
    QCOMPARE(store.read(settings::maxRadius), 100);
    QCOMPARE(store.read(settings::animationSpeed), 2);
    QCOMPARE(store.read(settings::colorMode), 1);
    QCOMPARE(store.read(settings::sizeMultiplierPercent), 150);
    QCOMPARE(store.read(settings::enableAnimation), true);
    QCOMPARE(store.read(settings::enableShake), true);
    QCOMPARE(store.read(settings::shakeDistance), 80);
    QCOMPARE(store.read(settings::shakeWindowMs), 700);
    QCOMPARE(store.read(settings::shakeAlternations), 3);
    QCOMPARE(store.read(settings::hotkey), QString("Ctrl+Alt+M"));
    QCOMPARE(store.read(settings::enableDoubleCtrl), false);
    QVERIFY(!QFile::exists(config.settingsPath()));
}

// One text is read both as an int and as a bool. The int needs the whole text to be a number, so
// "12px" gives 0 and not 12. The bool is false for empty text, "0" and "false" in capitals; other
// texts here, even "abc", give true.
void SettingsStoreTest::storedTextConverts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<bool>("asBool");
    QTest::newRow("number") << QByteArray("42") << 42 << true;
    QTest::newRow("negative") << QByteArray("-7") << -7 << true;
    QTest::newRow("not a number") << QByteArray("abc") << 0 << true;
    QTest::newRow("number then text") << QByteArray("12px") << 0 << true;
    QTest::newRow("empty") << QByteArray("") << 0 << false;
    QTest::newRow("zero") << QByteArray("0") << 0 << false;
    QTest::newRow("false in capitals") << QByteArray("FALSE") << 0 << false;
    QTest::newRow("true") << QByteArray("true") << 0 << true;
}

void SettingsStoreTest::storedTextConverts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, asInt);
    QFETCH(bool, asBool);
    config.write("[General]\nshakeDistance=" + text + "\nenableShake=" + text + "\n");
    const settings::Store store;
    // A present key never falls back to the default, whatever its text.
    QCOMPARE(store.read(settings::shakeDistance), asInt);
    // A fallback passed by the caller yields to a present key as well: "abc" reads as 0, not 55.
    QCOMPARE(store.read(settings::shakeDistance, 55), asInt);
    QCOMPARE(store.read(settings::enableShake), asBool);
}

void SettingsStoreTest::writtenValuesReachTheFile()
{
    {
        settings::Store store;
        store.write(settings::maxRadius, 320);
        store.write(settings::enableAnimation, false);
        QVERIFY(store.commit());
    }
    const QByteArray text = config.read();
    QVERIFY(text.contains("[General]"));
    QVERIFY(text.contains("maxRadius=320\n"));
    QVERIFY(text.contains("enableAnimation=false\n"));
    // A new store has to take the values from the file, not from what the writing store held.
    const settings::Store reread;
    QCOMPARE(reread.read(settings::maxRadius), 320);
    QCOMPARE(reread.read(settings::enableAnimation), false);
}

void SettingsStoreTest::stringsAsQtWritesThem_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("a chord") << "Ctrl+Alt+M";
    QTest::newRow("empty") << "";
    QTest::newRow("two chords: quoted for the comma") << "Ctrl+A, Ctrl+B";
    QTest::newRow("a comma key") << "Ctrl+,";
    QTest::newRow("semicolon and equals") << "Ctrl+;=";
    // In the file a hex escape runs on through following hex digits, so the "ab1" after the
    // escaped letter must not be read as part of it.
    QTest::newRow("outside ASCII, then hex digits") << "Ctrl+Alt+\u0416ab1";
    QTest::newRow("Latin-1") << "Ctrl+Alt+\u00e9";
    QTest::newRow("quote and backslash") << "Ctrl+\"\\";
    // The literal is split because "\x012" would be the single character 0x12 instead of 0x01
    // followed by "2".
    QTest::newRow("control characters") << "a\tb\nc\x01" "2";
    QTest::newRow("blanks at the ends") << " Ctrl+M ";
    // QSettings marks typed values with a leading @, so a plain string starting with one must be
    // escaped to come back as text.
    QTest::newRow("a leading @") << "@Variant(x)";
}

// The line QSettings writes, and what each side reads of the other's file.
void SettingsStoreTest::stringsAsQtWritesThem()
{
    QFETCH(QString, value);
    value = value.replace("\\u0416", QString(QChar(0x416))).replace("\\u00e9", QString(QChar(0xe9)));
    {
        // The inner scope matters: QSettings writes its pending changes when destroyed, before the
        // file is read below.
        QSettings qt("Ringcast", "Settings");
        qt.setValue("hotkey", value);
    }
    const QByteArray qtText = config.read();
    QCOMPARE(settings::Store().read(settings::hotkey), value);
    // With Qt's file gone, the store starts from nothing, and the byte comparison below covers its
    // own output alone.
    config.remove();
    {
        settings::Store store;
        store.write(settings::hotkey, value);
        QVERIFY(store.commit());
    }
    QCOMPARE(config.read(), qtText);
    QSettings qt("Ringcast", "Settings");
    QCOMPARE(qt.value("hotkey").toString(), value);
}

// An unquoted comma makes a list in the INI format. The items lose their quotes and outer blanks
// and are joined with a comma and one blank, so uneven spacing in the file does not reach the
// result.
void SettingsStoreTest::handWrittenListReadsAsWritten()
{
    config.write("[General]\nhotkey=Ctrl+A, \"Ctrl+B\" ,Ctrl+C\n");
    QCOMPARE(settings::Store().read(settings::hotkey), QString("Ctrl+A, Ctrl+B, Ctrl+C"));
}

void SettingsStoreTest::commitReportsUnwritableFolder()
{
    // A plain file where the folder should be: no write can succeed, even as root.
    const QString folder = QFileInfo(config.settingsPath()).path();
    // The folder has to go first, since a file cannot be created under the name of an existing
    // directory.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        settings::Store store;
        store.write(settings::maxRadius, 320);
        QVERIFY(!store.commit());
    }
    // The blocker is removed so that later saves can create the folder again.
    QVERIFY(QFile::remove(folder));
}

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
