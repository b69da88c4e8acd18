/*
 * Checks the settings file layer against Qt's own QSettings: both must read the same values from
 * the same bytes, and a save must change only its own keys or leave the old file as it was. Most
 * cases put bytes at config.settingsPath(), read them through settings::Store and QSettings, and
 * compare the results as text. Saves run through write() and commit(), or through SettingsDialog
 * where the logged warning matters too. The cases share the environment, the write seam with its
 * failAfter budget, and Qt's cache of files already read, so files get a fresh time before Qt
 * looks again. init() empties the user and system folders before each data row.
 */
#include "settings/SettingsDialog.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsStore.h"
#include "tests/reliability/HostileSettings.h"
#include "tests/support/TestSupport.h"

#include <QSettings>
#include <QtTest>

#include <cerrno>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The keys compared in both conversions. The list key shakeExcludedPrograms is not among them, so
// isOurs() counts it with the keys of other programs.
const char *const kKeys[] = {"maxRadius",     "animationSpeed", "colorMode",
                             "sizeMultiplierPercent", "enableAnimation", "enableShake",
                             "shakeDistance", "shakeWindowMs",  "shakeAlternations"};

// A file that cannot be opened reads as the word "absent", which no row uses as real contents.
// editKeepsOtherBytes() uses the same word for "start without a file".
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("absent");
}

// Creates the folder first, since init() removes it before every row. A QVERIFY that fails here
// marks the test as failed but returns only from this helper, so the caller goes on running.
void writeFile(const QString &path, const QByteArray &bytes, bool newTime = true)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    QVERIFY(file.flush()); // else the write at closing would set the time again
    if (!newTime)
        return;
    // Written out first: the flush at close would set the time again.
    QVERIFY(file.flush());
    // Qt's store rereads a file only when its size or time has changed.
    static qint64 stamp = QDateTime::currentSecsSinceEpoch() + 1000000;
    // The stamp is static and grows by one second per call, so writing the same bytes twice still
    // gives two different times. It starts a million seconds ahead of the clock, which keeps it
    // apart from the times that ordinary saves leave on the file.
    QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(++stamp), QFileDevice::FileModificationTime));
}

// Every key as both readers would see it: integer and switch conversions.
QStringList readThroughStore()
{
    const settings::Store store;
    QStringList seen;
    for (const char *key : kKeys)
        seen << QStringLiteral("%1=%2/%3")
                    .arg(key)
                    .arg(store.read(settings::IntKey{key, -99, 0, 0}))
                    .arg(store.read(settings::BoolKey{key, true}));
    return seen;
}

// The defaults make absence visible: a missing key gives "-99/1", while a key holding a word such
// as abc gives "0/1", because toInt() fails to 0 and the text counts as true. Both readers format
// alike, so the lists can be compared item by item and a mismatch names its key.
QStringList readThroughQSettings()
{
    QSettings store(QStringLiteral("Ringcast"), QStringLiteral("Settings"));
    QStringList seen;
    for (const char *key : kKeys)
        seen << QStringLiteral("%1=%2/%3")
                    .arg(key)
                    .arg(store.value(key, -99).toInt())
                    .arg(store.value(key, true).toBool());
    return seen;
}

// Qt looks "/maxRadius" up as "maxRadius".
bool isOurs(QString key);

// The keys of other programs, with their values, as QSettings reads them.
QStringList otherKeysThroughQSettings()
{
    // QSettings falls back from the application's file to the organization's file and then to the
    // system's, so allKeys() also holds keys found only in those. A comparison before and after a
    // save therefore covers every file in the chain.
    QSettings qt(QStringLiteral("Ringcast"), QStringLiteral("Settings"));
    QStringList others;
    for (const QString &key : qt.allKeys())
        if (!isOurs(key))
            others << key + QLatin1Char('=') + qt.value(key).toString();
    return others;
}

bool isOurs(QString key)
{
    // Works on its own copy, so the caller's key stays whole. "/maxRadius" is cut to "maxRadius"
    // and counts as ours; "Other/maxRadius" does not start with a slash, stays as it is and
    // belongs to another section.
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    return std::count(std::begin(kKeys), std::end(kKeys), key) > 0;
}

// The files of our temporary folder besides the settings and their lock.
QStringList leftovers(const QString &settingsPath)
{
    // Hidden and System bring in names with a leading dot, broken links and special files, which a
    // plain listing would pass over. A temporary file left by a save shows up here whatever its
    // kind.
    QStringList names = QFileInfo(settingsPath).dir().entryList(QDir::Files | QDir::System | QDir::Hidden);
    names.removeAll(QFileInfo(settingsPath).fileName());
    return names;
}

// Injected write failures for the seam.
int failAfter = 0;
// failAfter is the number of bytes the disk still takes. With 20, a write of 60 bytes stores 20
// and returns 20, the budget drops to 0, and the next call fails with ENOSPC. It runs down during
// a save, so it has to be set again before each one.
ssize_t failingWrite(int fd, const void *data, size_t size)
{
    if (failAfter <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t n = ::write(fd, data, qMin(size, size_t(failAfter)));
    failAfter -= int(n);
    return n;
}
// Takes at most 7 bytes a call without any error, as write() is allowed to do: 20 bytes need three
// calls of 7, 7 and 6. A caller that did not go on after a short count would leave a cut file.
ssize_t shortWrite(int fd, const void *data, size_t size)
{
    return ::write(fd, data, qMin<size_t>(size, 7));
}
// Reports full success although the first byte of every call has become '#'. No return value gives
// this away, so a save can notice it only by looking at what reached the file.
ssize_t corruptingWrite(int fd, const void *data, size_t size)
{
    QByteArray bytes(static_cast<const char *>(data), int(size));
    bytes[0] = '#';
    return ::write(fd, bytes.constData(), size);
}

// Ties the replaced write call to a scope. The destructor hands back nullptr even when a failing
// check returns early, so the replacement does not reach the next case.
struct WriteCallSet {
    explicit WriteCallSet(settings::file::WriteCall call) { settings::file::setWriteCall(call); }
    ~WriteCallSet() { settings::file::setWriteCall(nullptr); }
};

} // namespace

// The settings file layer against Qt's own store, and its saves against
// failing disks and links (locks: tst_settingssaves).
class SettingsFileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readsAsQtStoreReads();
    void edgesReadAsQtStoreReads_data();
    void edgesReadAsQtStoreReads();
    void writesWhatQtStoreReadsBack();
    void listsReadAsQtStoreReads_data();
    void listsReadAsQtStoreReads();
    void listsWrittenAsQtStoreWrites_data();
    void listsWrittenAsQtStoreWrites();
    void editKeepsOtherBytes_data();
    void editKeepsOtherBytes();
    void openFirstValueTakesNewKeys_data();
    void openFirstValueTakesNewKeys();
    void listSavedAgainKeepsItsBytes();
    void saveThroughSymlinkReplacesTarget_data();
    void saveThroughSymlinkReplacesTarget();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void fullDiskKeepsOldFile();
    void readsWholeFilesUpToTheBound_data();
    void readsWholeFilesUpToTheBound();
    void readsFilesLargerThanTheySay();

private:
    // Cuts the 9 characters of "/Ringcast" from the settings folder, leaving the folder that also
    // holds the organization's file Ringcast.conf. This rests on the settings file lying in a
    // folder of exactly that name.
    QString userRoot() const { return QFileInfo(config.settingsPath()).path().chopped(9); }
    QString systemFile() const { return systemFolder.path() + QStringLiteral("/Ringcast/Settings.conf"); }

    testsupport::TempConfig config;
    QTemporaryDir systemFolder;
    // Holds a comment, our key and a foreign section, so a save that drops or reorders anything
    // shows in a plain byte comparison.
    const QByteArray oldText = "; kept\n[General]\nmaxRadius=250\n[Other]\nx=1\n";
};

void SettingsFileTest::initTestCase()
{
    // Set before any case runs, so that the system-wide fallback is looked up in our temporary
    // folder and the files of the machine running the test play no part.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(systemFolder.path()));
}

void SettingsFileTest::init()
{
    // Runs before every data row, not just once for each test function. The user's folder is left
    // missing, so a row that writes no file starts without even the directory.
    QDir(userRoot()).removeRecursively();
    QDir(systemFolder.path()).removeRecursively();
    QDir().mkpath(systemFolder.path());
}

void SettingsFileTest::readsAsQtStoreReads()
{
    // Damaged files of every kind but the encoded values, which only we survive,
    // as the user's file, the organization's file and the system's file.
    int compared = 0;
    // The offsets keep the three seed ranges apart (1 to 300, 10001 to 10300, 20001 to 20300), so
    // the three files of a round never come from the same seed. Each round replaces all three.
    for (quint32 seed = 1; seed <= 300; ++seed) {
        const hostile::Variant user = hostile::make(seed);
        const hostile::Variant organization = hostile::make(seed + 10000);
        const hostile::Variant system = hostile::make(seed + 20000);
        if (user.text.contains("Variant(") || organization.text.contains("Variant(")
            || system.text.contains("Variant("))
            continue;
        hostile::install(user, config.settingsPath());
        hostile::install(organization, userRoot() + QStringLiteral("/Ringcast.conf"));
        hostile::install(system, systemFile());
        QCOMPARE(readThroughStore(), readThroughQSettings());
        ++compared;
    }
    // Rounds with an encoded value in any of the three files are skipped. Without this floor the
    // test could pass after comparing next to nothing.
    QVERIFY(compared > 100);
}

void SettingsFileTest::edgesReadAsQtStoreReads_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("organization");
    // Where this is true, the expected values come from the text without its first three bytes,
    // and Qt's reading of the marked file itself is not compared.
    QTest::addColumn<bool>("markSkipped"); // ours reads as Qt would without the leading mark
    const QByteArray bom = "\xef\xbb\xbf";
    const QByteArray none;
    QTest::newRow("vertical tab before a key") << QByteArray("\vmaxRadius=5\nshakeDistance=7\n") << none << false;
    QTest::newRow("form feed before a key") << QByteArray("\fmaxRadius=5\n") << none << false;
    QTest::newRow("vertical tab before a header")
        << QByteArray("[Other]\n\v[General]\nmaxRadius=5\n") << none << false;
    QTest::newRow("blanks before a key") << QByteArray(" \tmaxRadius=5\n") << none << false;
    QTest::newRow("vertical tab inside the brackets")
        << QByteArray("[Other]\n[\vGeneral\f]\nmaxRadius=5\n") << none << false;
    // The NUL is added as a single char because a QByteArray made from a string literal ends at
    // the first NUL, which would cut off the rest of the file.
    QTest::newRow("NUL in the header") << QByteArray("[General") + '\0' + "]\nmaxRadius=5\n" << none << false;
    QTest::newRow("NUL after the header") << QByteArray("[Other]\n[General]") + '\0' + "\nmaxRadius=5\n" << none << false;
    QTest::newRow("header in small letters") << QByteArray("[Other]\n[general]\nmaxRadius=5\n") << none << false;
    QTest::newRow("mark before the first key") << bom + "maxRadius=5\nshakeDistance=7\n" << none << true;
    QTest::newRow("mark and blanks before the first key") << bom + " \tmaxRadius=5\n" << none << true;
    QTest::newRow("mark before another key") << bom + "foo=1\nmaxRadius=5\n" << none << false;
    QTest::newRow("mark before the only other key") << bom + "foo=1" << none << false;
    QTest::newRow("mark before a header") << bom + "[General]\nmaxRadius=5\n" << none << false;
    QTest::newRow("mark on a line of its own") << bom + "\nmaxRadius=5\n" << none << false;
    // The mark's bytes stand inside the values here, so the result depends on how the text is
    // decoded. The next two rows share this user file and differ only in whether the
    // organization's file begins with a mark.
    const QByteArray marked = "[General]\nmaxRadius=" + bom + "7\nenableShake=" + bom + "\n";
    QTest::newRow("mark in the organization's file") << marked << bom + "[General]\n" << false;
    QTest::newRow("no mark in either file") << marked << QByteArray("[General]\n") << false;
    QTest::newRow("mark in ours, values in the organization's")
        << bom + "[General]\n" << "[General]\nanimationSpeed=" + bom + "9\nenableShake=" + bom + "0\n" << false;
    QTest::newRow("quote running on from the header")
        << QByteArray("[General] \"x\nmaxRadius=5\n[Other]\ny=1\n") << none << false;
    QTest::newRow("backslash at the end of the header")
        << QByteArray("[General]\\\nmaxRadius=5\n[Other]\ny=1\n") << none << false;
}

// Minimal files at the edges where readers tend to differ, then a save:
// afterwards QSettings reads what was written and every other key as before.
void SettingsFileTest::edgesReadAsQtStoreReads()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, organization);
    QFETCH(bool, markSkipped);
    // Qt decodes by the marks of the files it has reread since the last
    // look, so every look rewrites both.
    const QString organizationFile = userRoot() + QStringLiteral("/Ringcast.conf");
    const auto install = [&](const QByteArray &text) {
        writeFile(config.settingsPath(), text);
        if (!organization.isEmpty())
            writeFile(organizationFile, organization);
    };
    // mid(3) drops the three bytes of the mark. Every row marked true begins with them.
    install(markSkipped ? user.mid(3) : user);
    const QStringList expected = readThroughQSettings();
    install(markSkipped ? user.mid(3) : user);
    const QStringList othersBefore = otherKeysThroughQSettings();
    install(user);
    QCOMPARE(readThroughStore(), expected);
    if (!markSkipped)
        QCOMPARE(readThroughQSettings(), expected);

    {
        settings::Store store;
        store.write(settings::maxRadius, 320);
        store.write(settings::enableShake, false);
        QVERIFY(store.commit());
    }
    const QByteArray saved = readFile(config.settingsPath());
    // Puts the saved bytes back unchanged but with a new time, and rewrites the organization's
    // file beside them, so QSettings reads both again instead of answering from its cache.
    install(saved);
    const QStringList after = readThroughQSettings();
    // 320 reads as the number 320 and as a switch that is on, hence "320/1"; a switch saved as off
    // reads as 0 both ways, hence "0/0". Either text would also expose a value that fell back to
    // its default, which gives "-99/1".
    QVERIFY2(after.contains(QStringLiteral("maxRadius=320/1")), saved.constData());
    QVERIFY2(after.contains(QStringLiteral("enableShake=0/0")), saved.constData());
    QCOMPARE(readThroughStore(), after);
    install(saved);
    QCOMPARE(otherKeysThroughQSettings(), othersBefore);
}

void SettingsFileTest::writesWhatQtStoreReadsBack()
{
    for (quint32 seed = 1; seed <= 300; ++seed) {
        const hostile::Variant variant = hostile::make(seed);
        if (variant.directory || variant.text.contains("Variant("))
            continue;
        hostile::install(variant, config.settingsPath());
        QStringList othersBefore;
        {
            QSettings qt(QStringLiteral("Ringcast"), QStringLiteral("Settings"));
            for (const QString &key : qt.allKeys())
                if (!isOurs(key))
                    othersBefore << key + QLatin1Char('=') + qt.value(key).toString();
        }
        {
            settings::Store store;
            // The radius is the seed and the switch follows its parity, so both values change from
            // round to round and a result left over from the round before cannot pass.
            store.write(settings::maxRadius, int(seed));
            store.write(settings::enableShake, seed % 2 == 0);
            // On failure the damaged text is printed percent-encoded, which keeps control bytes
            // readable and stops a NUL from ending the message early.
            QVERIFY2(store.commit(), variant.text.toPercentEncoding(" =[]\n").constData());
        }
        writeFile(config.settingsPath(), readFile(config.settingsPath())); // a new time for Qt's cache
        QSettings qt(QStringLiteral("Ringcast"), QStringLiteral("Settings"));
        QCOMPARE(qt.value("maxRadius").toInt(), int(seed));
        QCOMPARE(qt.value("enableShake").toBool(), seed % 2 == 0);
        QStringList othersAfter;
        for (const QString &key : qt.allKeys())
            if (!isOurs(key))
                othersAfter << key + QLatin1Char('=') + qt.value(key).toString();
        QCOMPARE(othersAfter, othersBefore);
    }
}

void SettingsFileTest::listsReadAsQtStoreReads_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("two names") << QByteArray("mpv, XTerm");
    QTest::newRow("no blanks, trailing blanks") << QByteArray("mpv,XTerm  ,  vlc \t");
    QTest::newRow("one name") << QByteArray("mpv");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("the empty list") << QByteArray("@Invalid()");
    QTest::newRow("a trailing comma") << QByteArray("mpv,");
    QTest::newRow("empty items") << QByteArray(",, ,");
    QTest::newRow("quoted items") << QByteArray("\"a, b\" , \" c \"x, \"d\"\"e\"");
    QTest::newRow("escapes") << QByteArray("a\\tb, \\x41\\x263a, \\101\\\\, q\\\"");
    QTest::newRow("an escape at the end") << QByteArray("a, b\\");
    QTest::newRow("doubled at") << QByteArray("@@mpv, x");
    QTest::newRow("an item of another type") << QByteArray("@ByteArray(mpv), x, @Invalid()");
    QTest::newRow("a comment after it") << QByteArray("a, b ; c, d");
    QTest::newRow("an encoded item") << QByteArray("x, @Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1)");
}

// Our store's list against Qt's, the file written by hand.
void SettingsFileTest::listsReadAsQtStoreReads()
{
    QFETCH(QByteArray, value);
    // The key stands under [General] because QSettings gives the keys of that section no prefix;
    // under any other header it would be looked up with the section's name in front.
    writeFile(config.settingsPath(), "[General]\nshakeExcludedPrograms=" + value + "\n");
    const QStringList ours = settings::Store().read(settings::shakeExcludedPrograms);
    if (value.contains("@Variant")) {
        // Qt would decode this item, so the two readers are not compared here. Our store gives an
        // empty string in its place and keeps the item before it, so the positions in the list
        // hold.
        QCOMPARE(ours, QStringList({"x", ""})); // the encoded item left undecoded
        return;
    }
    const QSettings qt(QStringLiteral("Ringcast"), QStringLiteral("Settings"));
    QCOMPARE(ours, qt.value("shakeExcludedPrograms").toStringList());
}

void SettingsFileTest::listsWrittenAsQtStoreWrites_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::newRow("two names") << QStringList{"mpv", "XTerm"};
    QTest::newRow("one name") << QStringList{"mpv"};
    QTest::newRow("none") << QStringList();
    QTest::newRow("one empty name") << QStringList{""};
    QTest::newRow("blanks, commas, quotes, escapes")
        << QStringList{" lead", "trail ", "a,b", "c;d", "e=f", "q\"uote", "back\\slash", "tab\tline\n"};
    QTest::newRow("at signs") << QStringList{"@mpv", "@@x", "a@b"};
    // The second literal is split so that the compiler does not take "1a" into the \xac escape.
    // The text then has hex digits right after a character beyond ASCII, where a hex escape in the
    // file would run on into them.
    QTest::newRow("beyond ASCII") << QStringList{QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("\xe2\x82\xac" "1a")};
    // The length has to be given, as the conversion would otherwise stop at the NUL and leave just
    // "a".
    QTest::newRow("a NUL") << QStringList{QString::fromLatin1("a\0b", 3)};
}

// Byte for byte as Qt's store writes the list, and read back by both.
void SettingsFileTest::listsWrittenAsQtStoreWrites()
{
    QFETCH(QStringList, list);
    {
        QSettings qt(QStringLiteral("Ringcast"), QStringLiteral("Settings"));
        // Clears the store first so that the file holds this one key. QSettings writes it out when
        // the object goes out of scope, which is why the block ends before the file is read.
        qt.clear();
        qt.setValue("shakeExcludedPrograms", list);
    }
    const QByteArray qtText = readFile(config.settingsPath());
    // Our store must start from no file. With Qt's text still there, a save that changed nothing
    // would pass the byte comparison.
    QFile::remove(config.settingsPath());
    {
        settings::Store store;
        store.write(settings::shakeExcludedPrograms, list);
        QVERIFY(store.commit());
    }
    QCOMPARE(readFile(config.settingsPath()), qtText);
    // The bytes are the same as those just compared; the point is the new time, which makes
    // QSettings read the file instead of recalling the list it wrote itself.
    writeFile(config.settingsPath(), qtText);
    const QStringList back = QSettings(QStringLiteral("Ringcast"), QStringLiteral("Settings"))
                                 .value("shakeExcludedPrograms").toStringList();
    QCOMPARE(back, list);
    QCOMPARE(settings::Store().read(settings::shakeExcludedPrograms), list);
}

void SettingsFileTest::editKeepsOtherBytes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("no file") << QByteArray("absent") << QByteArray("[General]\nmaxRadius=320\n");
    QTest::newRow("comments and another section")
        << QByteArray("; mine\n[Other]\na=1\n") << QByteArray("[General]\nmaxRadius=320\n\n; mine\n[Other]\na=1\n");
    // Only the assignment is rewritten: the blanks around the equals sign go, while the comment
    // after the value stays on its line with the blank before it.
    QTest::newRow("value with a comment after it")
        << QByteArray("[General]\nmaxRadius = 5 ; big\nfoo=bar\n") << QByteArray("[General]\nmaxRadius=320 ; big\nfoo=bar\n");
    // The added line ends in CRLF like its neighbours, and goes directly below the header, not at
    // the end of the section.
    QTest::newRow("CRLF lines") << QByteArray("[General]\r\nfoo=bar\r\n[Other]\r\nx=1\r\n")
                                << QByteArray("[General]\r\nmaxRadius=320\r\nfoo=bar\r\n[Other]\r\nx=1\r\n");
    QTest::newRow("header without a newline") << QByteArray("[General]") << QByteArray("[General]\nmaxRadius=320\n");
    // The quote is never closed, so everything after foo belongs to its value. A key added at the
    // end would be swallowed, which leaves the place right after the header.
    QTest::newRow("open quote to the end")
        << QByteArray("[General]\nfoo=\"bar\n[Other]\n") << QByteArray("[General]\nmaxRadius=320\nfoo=\"bar\n[Other]\n");
    // [General] and [general] are both taken as our section and both copies are changed, from 1
    // and 3 to 320, so it does not matter which one a reader prefers. The 2 under [Other] is a
    // different key and stays.
    QTest::newRow("key in several sections")
        << QByteArray("[General]\nmaxRadius=1\n[Other]\nmaxRadius=2\n[general]\nmaxRadius=3\n")
        << QByteArray("[General]\nmaxRadius=320\n[Other]\nmaxRadius=2\n[general]\nmaxRadius=320\n");
    // The mark has to remain the first three bytes of the file, so the new section goes after it
    // and before the comment.
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf; c\n") << QByteArray("\xef\xbb\xbf[General]\nmaxRadius=320\n\n; c\n");
    QTest::newRow("quoted value over two lines")
        << QByteArray("[General]\nmaxRadius=\"5\n6\"\nfoo=1\n") << QByteArray("[General]\nmaxRadius=320\nfoo=1\n");
    // Lines ahead of any header already belong to the general section, so the key goes first and
    // no header is added.
    QTest::newRow("keys before any header")
        << QByteArray("foo=1\n[Other]\nx=2\n") << QByteArray("maxRadius=320\nfoo=1\n[Other]\nx=2\n");
    QTest::newRow("encoded value elsewhere")
        << QByteArray("[Other]\nx=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n")
        << QByteArray("[General]\nmaxRadius=320\n\n[Other]\nx=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n");
}

void SettingsFileTest::editKeepsOtherBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    if (before != "absent")
        writeFile(config.settingsPath(), before);
    settings::Store store;
    store.write(settings::maxRadius, 320);
    QVERIFY(store.commit());
    QCOMPARE(readFile(config.settingsPath()), after);
    QCOMPARE(leftovers(config.settingsPath()), QStringList());
}

void SettingsFileTest::openFirstValueTakesNewKeys_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Anything after the open quote would become part of its value, so the key goes in front. The
    // [General] header then stands between the mark and the first key.
    QTest::newRow("mark, open quote") << QByteArray("\xef\xbb\xbfother=\"x\n")
                                      << QByteArray("\xef\xbb\xbf[General]\nmaxRadius=320\nother=\"x\n");
    // A backslash at the end of a line carries the value on into the next one. The added empty
    // line ends it, so maxRadius starts on a line of its own.
    QTest::newRow("mark, trailing backslash") << QByteArray("\xef\xbb\xbfother=x\\\n")
                                              << QByteArray("\xef\xbb\xbfother=x\\\n\nmaxRadius=320\n");
    QTest::newRow("mark, backslash at the end") << QByteArray("\xef\xbb\xbfother=x\\")
                                                << QByteArray("\xef\xbb\xbf[General]\nmaxRadius=320\nother=x\\");
    QTest::newRow("mark, open quote, no line break") << QByteArray("\xef\xbb\xbfother=\"x")
                                                     << QByteArray("\xef\xbb\xbf[General]\nmaxRadius=320\nother=\"x");
    QTest::newRow("mark, open quote, more lines")
        << QByteArray("\xef\xbb\xbfother=\"x\nfoo=1\n[Other]\na=2\n")
        << QByteArray("\xef\xbb\xbf[General]\nmaxRadius=320\nother=\"x\nfoo=1\n[Other]\na=2\n");
    // With no mark to keep at the front, the key can open the file without a header, as in the row
    // with keys before any header.
    QTest::newRow("no mark, open quote") << QByteArray("other=\"x\n") << QByteArray("maxRadius=320\nother=\"x\n");
    QTest::newRow("no mark, trailing backslash") << QByteArray("other=x\\\n") << QByteArray("maxRadius=320\nother=x\\\n");
}

// A first value open to the end of the file: the new key is put where both
// readers find it, and QSettings reads every key it read before.
void SettingsFileTest::openFirstValueTakesNewKeys()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    writeFile(config.settingsPath(), before);
    const int keysBefore = QSettings(QStringLiteral("Ringcast"), QStringLiteral("Settings")).allKeys().size();
    settings::Store store;
    store.write(settings::maxRadius, 320);
    QVERIFY(store.commit());
    QCOMPARE(readFile(config.settingsPath()), after);
    // No new time is needed here: every row's file has grown by the added line, and the changed
    // size alone makes Qt read it again.
    const QSettings qt(QStringLiteral("Ringcast"), QStringLiteral("Settings"));
    QCOMPARE(qt.value("maxRadius").toInt(), 320);
    // Exactly one more key than before: a lost key, or one split or merged by the inserted text,
    // would change the count.
    QCOMPARE(qt.allKeys().size(), keysBefore + 1);
    QCOMPARE(settings::Store().read(settings::maxRadius), 320);
}

// Each save of the same list gives the same bytes, those of QSettings.
void SettingsFileTest::listSavedAgainKeepsItsBytes()
{
    // The last item is empty, so the written value ends in a separator with nothing after it. An
    // edit that misjudged where such a value ends could add or drop a blank on every save; a
    // hundred rounds would let that pile up.
    const QStringList list{QStringLiteral("mpv"), QString()};
    {
        QSettings qt(QStringLiteral("Ringcast"), QStringLiteral("Settings"));
        qt.clear();
        qt.setValue("shakeExcludedPrograms", list);
    }
    const QByteArray qtText = readFile(config.settingsPath());
    for (int save = 0; save < 100; ++save) {
        settings::Store store;
        store.write(settings::shakeExcludedPrograms, list);
        QVERIFY(store.commit());
    }
    QCOMPARE(readFile(config.settingsPath()), qtText);
    QCOMPARE(settings::Store().read(settings::shakeExcludedPrograms), list);
}

void SettingsFileTest::saveThroughSymlinkReplacesTarget_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a file") << true;
    QTest::newRow("link to no file yet") << false;
}

void SettingsFileTest::saveThroughSymlinkReplacesTarget()
{
    QFETCH(bool, targetExists);
    // As Qt's store saves: the link stays, the file it names gets the new contents.
    const QString target = userRoot() + QStringLiteral("/dotfiles/ringcast.conf");
    QDir().mkpath(QFileInfo(target).path());
    if (targetExists)
        writeFile(target, oldText);
    QDir().mkpath(QFileInfo(config.settingsPath()).path());
    // The relative target is resolved from the folder holding the link, so "../dotfiles" leads out
    // of Ringcast to the folder made above. The row without a file leaves the link dangling at
    // first.
    QVERIFY(QFile::link(QStringLiteral("../dotfiles/ringcast.conf"), config.settingsPath()));
    {
        settings::Store store;
        // 250 comes from the old text through the link; 100 is what the key reads as when the link
        // leads to no file.
        QCOMPARE(store.read(settings::maxRadius), targetExists ? 250 : 100);
        store.write(settings::maxRadius, 320);
        QVERIFY(store.commit());
    }
    // Still being a link with the same target shows that the save did not put a plain file in the
    // link's place.
    QCOMPARE(QFileInfo(config.settingsPath()).symLinkTarget(), target);
    const QByteArray expected = targetExists ? "; kept\n[General]\nmaxRadius=320\n[Other]\nx=1\n"
                                             : "[General]\nmaxRadius=320\n";
    QCOMPARE(readFile(target), expected);
    QCOMPARE(settings::Store().read(settings::maxRadius), 320);
}

void SettingsFileTest::failedWriteKeepsOldFile_data()
{
    // The functions travel as void pointers, a type QtTest can carry in a column without
    // registration, and are cast back before use. The allowed count matters to failingWrite alone.
    QTest::addColumn<void *>("call");
    QTest::addColumn<int>("allowed");
    QTest::addColumn<bool>("saved");
    QTest::newRow("no space after 20 bytes") << reinterpret_cast<void *>(&failingWrite) << 20 << false;
    QTest::newRow("no space at once") << reinterpret_cast<void *>(&failingWrite) << 0 << false;
    QTest::newRow("bytes changed on the way") << reinterpret_cast<void *>(&corruptingWrite) << 0 << false;
    QTest::newRow("short writes") << reinterpret_cast<void *>(&shortWrite) << 0 << true;
}

void SettingsFileTest::failedWriteKeepsOldFile()
{
    QFETCH(void *, call);
    QFETCH(int, allowed);
    QFETCH(bool, saved);
    writeFile(config.settingsPath(), oldText);
    SettingsDialog dialog;
    testsupport::LogCapture log;
    // Set right before the save, because failingWrite uses the budget up and the row before may
    // have left it at 0.
    failAfter = allowed;
    {
        WriteCallSet seam(reinterpret_cast<settings::file::WriteCall>(call));
        dialog.pressOk();
    }
    const QString warning = QStringLiteral("Could not save settings to \"%1\"").arg(config.settingsPath());
    // A failed save must warn exactly once and name the full path; a successful one, even in
    // pieces of 7 bytes, must not warn at all.
    QCOMPARE(log.count(warning), saved ? 0 : 1);
    if (saved)
        QVERIFY(readFile(config.settingsPath()).contains("[Other]\nx=1\n"));
    else
        QCOMPARE(readFile(config.settingsPath()), oldText);
    // Holds for both outcomes: whether the save went through or was given up, no half-written file
    // may stay beside the settings.
    QCOMPARE(leftovers(config.settingsPath()), QStringList());
}

void SettingsFileTest::fullDiskKeepsOldFile()
{
    // A tmpfs of four pages in a mount namespace of this thread's own: the
    // old file takes two, the lock one, and the new file finds one.
    if (::unshare(CLONE_NEWNS) != 0)
        QSKIP(qPrintable(QStringLiteral("a full disk needs a private mount namespace (root): unshare: %1")
                             .arg(qt_error_string(errno))));
    // A new namespace can still pass its mounts on to the one it came from. Making the whole tree
    // private first keeps the small tmpfs from showing up in the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP(qPrintable(QStringLiteral("cannot make mounts private: %1").arg(qt_error_string(errno))));
    QTemporaryDir disk;
    if (::mount("tmpfs", QFile::encodeName(disk.path()).constData(), "tmpfs", 0, "size=16k") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs: %1").arg(qt_error_string(errno))));
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.path()));
    const QString path = disk.path() + QStringLiteral("/Ringcast/Settings.conf");
    // 43 bytes of old text and 6003 of padding make 6046, more than one page of 4096 and less than
    // two. The new file needs as much again.
    const QByteArray old = oldText + "; " + QByteArray(6000, 'x') + "\n";
    writeFile(path, old);
    SettingsDialog dialog;
    testsupport::LogCapture log;
    dialog.pressOk();
    // The file and folder are read before the unmount takes them away, and the checks wait until
    // the environment is restored, since a failing check returns at once and would leave later
    // cases with the wrong folder.
    const QByteArray after = readFile(path);
    const QStringList left = leftovers(path);
    ::umount2(QFile::encodeName(disk.path()).constData(), MNT_DETACH);
    qputenv("XDG_CONFIG_HOME", home);
    QCOMPARE(log.count(QStringLiteral("Could not save settings to \"%1\"").arg(path)), 1);
    QVERIFY(after == old);
    QCOMPARE(left, QStringList());
}

void SettingsFileTest::readsWholeFilesUpToTheBound_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    QTest::newRow("empty") << qint64(0) << true;
    QTest::newRow("a few keys") << qint64(40) << true;
    QTest::newRow("the room it grows to") << qint64(4096) << true;
    QTest::newRow("at the bound") << settings::file::kMaxBytes << true;
    // One byte too many gives a problem and no bytes at all, not the first part of the file, which
    // could pass for complete settings.
    QTest::newRow("a byte past it") << settings::file::kMaxBytes + 1 << false;
}

void SettingsFileTest::readsWholeFilesUpToTheBound()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);
    QByteArray bytes(int(size), 'x');
    // Puts a changing letter at every 61st byte: 'a' at 0, 'j' at 61, 's' at 122. As 4096 is not a
    // multiple of 61, a block read twice, skipped or shifted moves the letters and shows in the
    // comparison.
    for (int i = 0; i < bytes.size(); i += 61)
        bytes[i] = char('a' + i % 26);
    writeFile(config.settingsPath(), bytes);
    const settings::file::Contents contents = settings::file::read(config.settingsPath());
    QCOMPARE(contents.problem, read ? settings::file::Problem::None : settings::file::Problem::TooLarge);
    QCOMPARE(contents.bytes, read ? bytes : QByteArray());
}

// The kernel's own files say they are empty, yet hold their text: the
// room grows as each read fills it.
void SettingsFileTest::readsFilesLargerThanTheySay()
{
    // A test program's mappings: several times the first room.
    const QString path = QStringLiteral("/proc/self/maps");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), qint64(0));
    const QByteArray expected = file.readAll();
    // A precondition of the case: with less text than two rooms of 4096 bytes, the reader would
    // hardly have to grow and the test would prove little.
    QVERIFY(expected.size() > 2 * 4096);
    const settings::file::Contents contents = settings::file::read(path);
    QCOMPARE(contents.problem, settings::file::Problem::None);
    // The program's own mapping comes first and stays; later ones may come
    // and go between the two reads.
    QVERIFY(contents.bytes.startsWith(expected.left(expected.indexOf('\n') + 1)));
    QVERIFY(contents.bytes.size() > 2 * 4096);
    // Each mapping ends its line with a newline, so a last line cut off in the middle would be
    // noticed here.
    QVERIFY(contents.bytes.endsWith('\n'));
}

// Runs the slots in the order they are declared, calling each _data function ahead of its test.
// The class is declared in a source file and not in a header, so its moc output has to be included
// after it.
QTEST_MAIN(SettingsFileTest)
#include "tst_settingsfile.moc"
