/*
 * Saves a settings file in many ways and checks how often SettingsFileWatcher emits changed(),
 * then that a reread carries the new values to the overlay and the shake settings. The program
 * supplies its own inotify_add_watch, through which one test makes new watches fail. Tests of the
 * watcher alone work in a fresh temporary folder, so that they can also make and remove the
 * folders above the file; the last two use TempConfig's path, where the reread looks. In each test
 * the watcher has to exist before the save that it is to report.
 */
#include "settings/SettingsFileWatcher.h"
#include "app/SettingsRequests.h"
#include "overlay/Ringcast.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <functional>
#include <sys/inotify.h>

namespace {

// Whether inotify refuses new watches, as when the user's are used up.
std::atomic<bool> watchesUsedUp{false};

} // namespace

// In the program's place: Qt's inotify engine and the watcher call this one.
extern "C" int inotify_add_watch(int fd, const char *path, uint32_t mask)
{
    // Only new watches are refused, and those already held go on working, so a test has to set the
    // flag before it makes its watcher. ENOSPC is what the kernel returns at the user's watch
    // limit.
    if (watchesUsedUp) {
        errno = ENOSPC;
        return -1;
    }
    using AddWatch = int (*)(int, const char *, uint32_t);
    // RTLD_NEXT finds the definition after this one, the C library's; calling the function by name
    // would come back here without end. The static makes the lookup happen once.
    static const auto real = reinterpret_cast<AddWatch>(dlsym(RTLD_NEXT, "inotify_add_watch"));
    return real(fd, path, mask);
}

// Following the settings file: the watcher's one signal per save, whatever
// the file and its folders went through, and the rereads it drives.
class FollowSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void oneSignalPerSave_data();
    void oneSignalPerSave();
    void otherFilesChangeNothing();
    void markedSaveIsNotReported();
    void noTimerWhileWatching();
    void usedUpWatchesFallBackToChecks();
    void handEditReachesOverlayAndShake();
    void saveDuringAnimationDoesNotRestartIt();

private:
    // Two folders below the root, so that a row can start with both, only the upper one or
    // neither.
    QString file() const { return root->path() + "/config/Ringcast/Settings.conf"; }

    testsupport::TempConfig config;
    std::unique_ptr<QTemporaryDir> root;
};

namespace {

using Save = std::function<void(const QString &path)>;

bool writeInPlace(const QString &path, const QByteArray &text)
{
    // The file stays the same one, so a watch on it survives, but truncating and writing can
    // arrive as separate events. The text is flushed when the QFile goes out of scope, before the
    // caller goes on.
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size();
}

// What QSettings and careful editors do: a new file renamed over the old.
bool replaceByRename(const QString &path, const QByteArray &text)
{
    // The text goes to a temporary file beside the target, and commit() renames it into place. A
    // watch on the old file does not carry over to the new one. The folder has to exist already.
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit();
}

// Waits for the watcher's signals to settle; generous, since a save is
// promised within a second, and long enough to see a second signal.
int signalsAfter(QSignalSpy &spy)
{
    // Returns at the first new signal; the result is ignored because no signal at all is a valid
    // outcome. The second wait then gives a surplus signal time to show up. The count covers the
    // spy's whole life, not just this call.
    spy.wait(testsupport::scaledTimeout(2000));
    QTest::qWait(3 * SettingsFileWatcher::kSettleMs);
    return spy.count();
}

} // namespace

// Lets the std::function travel through a test data column. It has to stand at global scope and
// ahead of the first addColumn<Save>().
Q_DECLARE_METATYPE(Save)

void FollowSettingsTest::init()
{
    // Runs before each data row too, so each save starts from an empty tree; replacing the pointer
    // deletes the previous folder.
    root = std::make_unique<QTemporaryDir>();
    config.remove();
}

void FollowSettingsTest::oneSignalPerSave_data()
{
    QTest::addColumn<QString>("before"); // what exists when watching starts
    QTest::addColumn<Save>("save");
    const QByteArray text = "[General]\ncolorMode=0\n";
    // A QVERIFY in these lambdas returns from the lambda only: a failed save is recorded, but the
    // row runs on.
    const Save inPlace = [text](const QString &path) { QVERIFY(writeInPlace(path, text)); };
    const Save renamed = [text](const QString &path) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(replaceByRename(path, text));
    };
    QTest::newRow("written in place") << "file" << inPlace;
    QTest::newRow("replaced by rename") << "file" << renamed;
    QTest::newRow("first file in the folder") << "folder" << renamed;
    QTest::newRow("folder made after the start") << "config" << renamed;
    // The save makes config, then Ringcast, then the file, and these three steps must still come
    // out as one signal.
    QTest::newRow("folders above made after the start") << "nothing" << renamed;
    QTest::newRow("removed") << "file" << Save([](const QString &path) { QVERIFY(QFile::remove(path)); });
    QTest::newRow("folder removed") << "file" << Save([](const QString &path) {
        QVERIFY(QDir(QFileInfo(path).absolutePath()).removeRecursively());
    });
}

void FollowSettingsTest::oneSignalPerSave()
{
    QFETCH(QString, before);
    QFETCH(Save, save);
    const QString folder = QFileInfo(file()).absolutePath();
    // "file" and "folder" make both levels, "config" only the upper one. All this happens before
    // the watcher exists, so it is not reported.
    if (before != "nothing")
        QVERIFY(QDir().mkpath(before == "config" ? root->path() + "/config" : folder));
    if (before == "file")
        QVERIFY(writeInPlace(file(), "[General]\ncolorMode=1\n"));

    SettingsFileWatcher watcher(file());
    QSignalSpy spy(&watcher, &SettingsFileWatcher::changed);
    save(file());
    QCOMPARE(signalsAfter(spy), 1);

    // Still watching, whatever the save did to the watched paths.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(replaceByRename(file(), "[General]\ncolorMode=2\n"));
    // The spy keeps its count: one signal from the first save and one from this. Making a removed
    // folder again must not add a third.
    QCOMPARE(signalsAfter(spy), 2);
}

void FollowSettingsTest::otherFilesChangeNothing()
{
    const QString folder = QFileInfo(file()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeInPlace(file(), "[General]\n"));
    SettingsFileWatcher watcher(file());
    QSignalSpy spy(&watcher, &SettingsFileWatcher::changed);
    // A reader's lock file, a neighbour's save, a read of the file itself.
    QVERIFY(writeInPlace(file() + ".lock", "1\n"));
    QVERIFY(QFile::remove(file() + ".lock"));
    // This neighbour lies in the parent folder, not beside the settings file.
    QVERIFY(replaceByRename(root->path() + "/config/Other.conf", "x\n"));
    QFile in(file());
    QVERIFY(in.open(QIODevice::ReadOnly));
    in.readAll();
    QCOMPARE(signalsAfter(spy), 0);
}

void FollowSettingsTest::markedSaveIsNotReported()
{
    QVERIFY(QDir().mkpath(QFileInfo(file()).absolutePath()));
    SettingsFileWatcher watcher(file());
    QSignalSpy spy(&watcher, &SettingsFileWatcher::changed);
    QVERIFY(replaceByRename(file(), "[General]\nmaxRadius=20\n"));
    // Called before the event loop runs again, so the save is marked before the watcher can report
    // it. The file did not exist at the start, so this also covers a marked first save.
    watcher.markSeen();
    QCOMPARE(signalsAfter(spy), 0);
}

namespace {

// Finds only timers that are children of the object, at whatever depth.
int activeTimers(const QObject &object)
{
    const QList<QTimer *> timers = object.findChildren<QTimer *>();
    return int(std::count_if(timers.cbegin(), timers.cend(), [](const QTimer *timer) { return timer->isActive(); }));
}

} // namespace

void FollowSettingsTest::noTimerWhileWatching()
{
    QVERIFY(QDir().mkpath(QFileInfo(file()).absolutePath()));
    const testsupport::LogCapture log;
    SettingsFileWatcher watcher(file());
    QSignalSpy spy(&watcher, &SettingsFileWatcher::changed);
    QCOMPARE(activeTimers(watcher), 0);
    QVERIFY(replaceByRename(file(), "[General]\nmaxRadius=20\n"));
    QCOMPARE(signalsAfter(spy), 1);
    QCOMPARE(activeTimers(watcher), 0);
    QCOMPARE(log.lines(), QStringList());
}

// With every inotify watch taken: one warning, saves seen all the same, and
// back to watching once watches can be had again.
void FollowSettingsTest::usedUpWatchesFallBackToChecks()
{
    QVERIFY(QDir().mkpath(QFileInfo(file()).absolutePath()));
    QVERIFY(writeInPlace(file(), "[General]\n"));
    const testsupport::LogCapture log;
    watchesUsedUp = true;
    SettingsFileWatcher watcher(file());
    QSignalSpy spy(&watcher, &SettingsFileWatcher::changed);
    const QString warning = QStringLiteral("Cannot watch \"%1\" for changes: checking it every 2 seconds instead")
                                .arg(file());
    // The event loop has not run yet, so the warning comes from the constructor itself.
    QCOMPARE(log.count(warning), 1);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(replaceByRename(file(), "[General]\nmaxRadius=20\n"));
    // A save just after one check waits for the next, so two periods and a second leave room for a
    // slow machine.
    QVERIFY(spy.wait(testsupport::scaledTimeout(2 * SettingsFileWatcher::kCheckMs + 1000)));
    qInfo("a save seen by the checks after %lld ms", clock.elapsed());
    QVERIFY(replaceByRename(file(), "[General]\nmaxRadius=30\n"));
    QVERIFY(spy.wait(testsupport::scaledTimeout(2 * SettingsFileWatcher::kCheckMs + 1000)));
    QCOMPARE(log.count(warning), 1);

    watchesUsedUp = false;
    // No active timer means that the checks have stopped. The flag is read at each call, so the
    // watcher's next attempt gets through.
    QTRY_COMPARE_WITH_TIMEOUT(activeTimers(watcher), 0, testsupport::scaledTimeout(2 * SettingsFileWatcher::kCheckMs));
    QVERIFY(replaceByRename(file(), "[General]\nmaxRadius=40\n"));
    // Two saves found by the checks and one by the regained watch; the switch back itself must not
    // count.
    QCOMPARE(signalsAfter(spy), 3);
    QCOMPARE(activeTimers(watcher), 0);
    QCOMPARE(log.count(warning), 1);
}

void FollowSettingsTest::handEditReachesOverlayAndShake()
{
    // Declared ahead of the parts and the watcher, which refer to them, so that they are destroyed
    // last.
    Ringcast overlay;
    settings::Shake shake;
    SettingsParts parts;
    parts.add(&overlay, &Ringcast::setLook, &settings::Snapshot::look);
    parts.add([&shake](const settings::Snapshot &snapshot) { shake = snapshot.shake; });
    parts.reread();
    SettingsFileWatcher watcher(config.settingsPath());
    connectSettingsFile(&watcher, &parts);
    // With no file yet these are the defaults. The edit below changes both, so the new values can
    // only come from a reread.
    QCOMPARE(overlay.ringColorMode(), 1);
    QVERIFY(shake.enableShake);

    config.write("[General]\ncolorMode=0\nenableAnimation=false\nenableShake=false\n");
    QTRY_COMPARE_WITH_TIMEOUT(overlay.ringColorMode(), 0, testsupport::scaledTimeout(2000));
    // Needs no wait of its own: one reread hands the same snapshot to both parts.
    QVERIFY(!shake.enableShake);
    const testsupport::LogCapture log;
    overlay.startAnimation(QPoint(64, 48));
    QVERIFY(!overlay.animating());
    QCOMPARE(log.count("Animation disabled in settings"), 1);
}

void FollowSettingsTest::saveDuringAnimationDoesNotRestartIt()
{
    config.write("[General]\nmaxRadius=500\nanimationSpeed=1\nsizeMultiplierPercent=300\n");
    Ringcast overlay;
    SettingsParts parts;
    parts.add(&overlay, &Ringcast::setLook, &settings::Snapshot::look);
    parts.reread();
    SettingsFileWatcher watcher(config.settingsPath());
    connectSettingsFile(&watcher, &parts);
    const testsupport::LogCapture log;
    overlay.startAnimation(QPoint(64, 48));
    QVERIFY(overlay.animating());

    // Repeats the first three values, so that the colour is the only change.
    config.write("[General]\nmaxRadius=500\nanimationSpeed=1\nsizeMultiplierPercent=300\ncolorMode=2\n");
    QTRY_COMPARE_WITH_TIMEOUT(overlay.ringColorMode(), 2, testsupport::scaledTimeout(2000));
    // 1500 px at 1 px a tick: still running, counted down from where it was.
    QVERIFY(overlay.animating());
    QVERIFY(overlay.radius() < 1500);
    // A restarted run would also be below 1500 by now, so only the number of start lines tells the
    // two apart.
    QCOMPARE(log.lines().filter("Animation started").size(), 1);
}

QTEST_MAIN(FollowSettingsTest)
#include "tst_followsettings.moc"
