#include "input/GlobalKeyHandler.h"
#include "settings/SettingsSnapshot.h"
#include "overlay/OverlayStarter.h"
#include "tests/input/PollDriver.h"
#include "overlay/Ringcast.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsStore.h"
#include "tests/reliability/HostileSettings.h"
#include "tests/reliability/HostileSettingsTable.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QtTest>

namespace {
constexpr quint32 kFirstSeed = 1;
constexpr int kFiles = 600;

// Ticks `overlay` to the end of its animation, painting every few ticks;
// the count of ticks, or -1 past the longest animation the overlay allows.
int runToEnd(Ringcast &overlay)
{
    QImage canvas(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    int ticks = 0;
    while (overlay.animating()) {
        if (++ticks > hostile::kMaxTicks)
            return -1;
        overlay.updateAnimation();
        if (ticks % 8 == 1)
            overlay.render(&canvas);
    }
    return ticks;
}
} // namespace

// The program's three settings readers built against hundreds of damaged
// settings files, each trigger's animation run to its end.
class HostileSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFileStartsAndEveryAnimationEnds();
    void hostileFilesReadAsDefaultsOrPlainValues_data();
    void hostileFilesReadAsDefaultsOrPlainValues();

private:
    int triggerAndRun(Ringcast &overlay, GlobalKeyHandler &handler, PollDriver &shake, QObject *target);

    testsupport::TempConfig config;
    QTemporaryDir systemFolder;
    qint64 now = 1000000;
    QPoint pointerAt{500, 400};
    int longest = 0;
};

void HostileSettingsTest::initTestCase()
{
    // Thousands of start and end lines, the offscreen platform's complaints
    // and the expected failed saves would drown the summary.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
}

// Ctrl in one of the program's windows, then a long left-right shake; every
// animation started is ticked to its end.
int HostileSettingsTest::triggerAndRun(Ringcast &overlay, GlobalKeyHandler &handler, PollDriver &shake,
                                       QObject *target)
{
    int animations = 0;
    const auto finish = [&] {
        if (!overlay.animating())
            return true;
        ++animations;
        const int ticks = runToEnd(overlay);
        longest = qMax(longest, ticks);
        return ticks >= 0;
    };
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    handler.eventFilter(target, &press);
    handler.eventFilter(target, &release);
    if (!finish())
        return -1;
    for (int poll = 0; poll < 12; ++poll) {
        now += 20;
        pointerAt.setX(poll % 2 ? 200 : 800);
        shake.tick();
        if (!finish())
            return -1;
    }
    return animations;
}

void HostileSettingsTest::everyFileStartsAndEveryAnimationEnds()
{
    int directories = 0;
    int binaryForms = 0;
    for (quint32 seed = kFirstSeed; seed < kFirstSeed + kFiles; ++seed) {
        const hostile::Variant variant = hostile::make(seed);
        directories += variant.directory ? 1 : 0;
        binaryForms += variant.text.contains("@Variant(") ? 1 : 0;
        hostile::install(variant, config.settingsPath());
        Ringcast overlay;
        overlay.setLook(settings::read(settings::Store()).look);
        GlobalKeyHandler handler(new OverlayStarter(&overlay));
        PollDriver shake(&overlay, [this] { return pointerAt; }, [this] { return now; });
        SettingsDialog dialog;
        handler.setPointerSource([this] { return trigger::Pointer{pointerAt, 0}; });
        overlay.setClock([this] { return now; });
        const QByteArray where = "settings file of seed " + QByteArray::number(seed);
        QVERIFY2(triggerAndRun(overlay, handler, shake, &dialog) >= 0, where);
        // OK writes what the dialog shows; the parts then take what it saved.
        // A failed save leaves the file as the truth, read again.
        dialog.pressOk();
        const settings::Snapshot taken = dialog.saved() ? *dialog.saved() : settings::read(settings::Store());
        overlay.setLook(taken.look);
        shake.apply(taken.shake);
        QVERIFY2(triggerAndRun(overlay, handler, shake, &dialog) >= 0, where + " after OK");
        QVERIFY(!overlay.isVisible());
    }
    QVERIFY(directories > 0);
    qInfo("%d settings files (%d folders, %d with @Variant forms), longest animation %d ticks",
          kFiles, directories, binaryForms, longest);
}

void HostileSettingsTest::hostileFilesReadAsDefaultsOrPlainValues_data()
{
    QTest::addColumn<int>("index");
    const QVector<hostile::Case> cases = hostile::table();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

// Every reader of the program built against the file, then the dialog's OK:
// nothing is decoded, nothing but a regular file is opened, only our lines
// of the user's file change.
void HostileSettingsTest::hostileFilesReadAsDefaultsOrPlainValues()
{
    QFETCH(int, index);
    const hostile::Case c = hostile::table().at(index);
    const QString userRoot = QFileInfo(config.settingsPath()).path().chopped(int(strlen("/Ringcast")));
    const hostile::Roots roots{userRoot, systemFolder.path()};
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(roots.system));
    const QString path = hostile::pathFor(roots, c.scope);
    QVERIFY(hostile::install(c, roots));
    const QByteArray before = hostile::snapshot(path);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    testsupport::LogCapture log;

    QElapsedTimer clock;
    clock.start();
    Ringcast overlay;
    overlay.setLook(settings::read(settings::Store()).look);
    GlobalKeyHandler handler(new OverlayStarter(&overlay));
    SettingsDialog dialog;
    const qint64 startMs = clock.elapsed();
    const settings::Store store;
    QCOMPARE(store.read(settings::maxRadius), c.maxRadius);
    QCOMPARE(store.read(settings::shakeDistance), c.shakeDistance);
    QCOMPARE(overlay.effectiveRadius(), qBound(10, c.maxRadius, 500) * 150 / 100);
    QCOMPARE(hostile::snapshot(path), before);

    dialog.pressOk();
    const QString saveWarning = QStringLiteral("Could not save settings to \"%1\"").arg(store.fileName());
    const bool userFile = c.scope == hostile::Scope::User;
    if (c.kind != hostile::Kind::Text && userFile) {
        // Never written through, never replaced.
        QCOMPARE(hostile::snapshot(path), before);
        QCOMPARE(log.count(saveWarning), 1);
    } else {
        QCOMPARE(log.count(saveWarning), 0);
        const settings::Store reread;
        QCOMPARE(reread.read(settings::maxRadius), qBound(10, c.maxRadius, 500));
        QCOMPARE(reread.read(settings::shakeDistance), c.shakeDistance);
        if (!userFile)
            QCOMPARE(hostile::snapshot(path), before);
    }
    if (c.kind == hostile::Kind::Text && userFile) {
        // Lines of other keys and sections, comments and noise stay as they were.
        const QByteArray after = hostile::snapshot(path);
        bool continued = false; // a line after a backslash belongs to the one before
        for (const QByteArray &line : c.text.split('\n')) {
            if (!continued && !line.contains("axRadius") && !line.contains("shakeDistance"))
                QVERIFY2(after.contains(line + '\n') || after.endsWith(line), line.constData());
            continued = line.endsWith('\\');
        }
        const int other = c.text.indexOf("[Other]");
        if (other >= 0)
            QVERIFY(after.endsWith(c.text.mid(other)));
    }
    QVERIFY(!QFile::exists(config.settingsPath() + QStringLiteral(".lock")));
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    qInfo("readers built in %lld ms", startMs);
}

QTEST_MAIN(HostileSettingsTest)
#include "tst_hostile_settings.moc"
