#include "app/SettingsRequests.h"
#include "hotkey/HotkeyListener.h"
#include "input/GlobalKeyHandler.h"
#include "overlay/OverlayStarter.h"
#include "overlay/Ringcast.h"
#include "settings/SaveLock.h"
#include "settings/SettingsDialog.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"
#include "x11overlay/X11Presenter.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QtTest>

#include <csignal>

using testsupport::RingcastProcess;

namespace {

const QByteArray kOld = "; by hand\n[General]\nmaxRadius=250\n[Other]\nx=1\n" + QByteArray(1500, ';') + "\n";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("absent");
}

} // namespace

// Saves that cannot succeed, through the real dialogs: the old file stays,
// the warning is logged, and the program stays responsive.
class SettingsFileEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void failedSaveInStandaloneDialog_data();
    void failedSaveInStandaloneDialog();
    void runningCopySurvivesFileSizeSignal();
    void hotkeyPlaysWhileSaveWaits_data();
    void hotkeyPlaysWhileSaveWaits();

private:
    testsupport::TempConfig config;
    xsupport::XConnection x;
};

void SettingsFileEndToEndTest::init()
{
    QVERIFY(x.ok());
    QDir(QFileInfo(config.settingsPath()).path()).removeRecursively();
}

void SettingsFileEndToEndTest::failedSaveInStandaloneDialog_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("no room for the new file") << true;
    QTest::newRow("lock held by another process") << false;
}

void SettingsFileEndToEndTest::failedSaveInStandaloneDialog()
{
    QFETCH(bool, fullDisk);
    writeFile(config.settingsPath(), kOld);
    RingcastProcess::Launcher launcher;
    if (fullDisk) {
        // A file size limit of 1 KiB: room for the lock, none for the new
        // contents. The program itself must keep the limit's signal from
        // killing it, so that the failing write reports it.
        launcher.command = QStringList{"prlimit", "--fsize=1024", "--"};
    }
    QLockFile other(config.settingsPath() + QStringLiteral(".lock"));
    QProcess holder;
    if (!fullDisk) {
        // A live process of another name holds the lock Qt's way.
        holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(holder.waitForStarted());
        writeFile(config.settingsPath() + QStringLiteral(".lock"),
                  QByteArray::number(holder.processId()) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    RingcastProcess process(launcher, {QStringLiteral("--settings")});
    const auto window = x.waitForWindow(QStringLiteral("Ringcast Settings"));
    QVERIFY(window);
    x.movePointer(window->geometry.left() + 3, window->geometry.center().y());
    QElapsedTimer clock;
    clock.start();
    x.tap({"Return"});
    QCOMPARE(process.waitForExit(), 0);
    qInfo("OK to exit: %lld ms", clock.elapsed());
    holder.kill();
    holder.waitForFinished();
    QVERIFY2(process.lines().contains(QStringLiteral("Could not save settings to \"%1\"").arg(config.settingsPath())),
             qPrintable(process.lines().join('\n')));
    QCOMPARE(readFile(config.settingsPath()), kOld);
    QStringList left = QFileInfo(config.settingsPath()).dir().entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("Settings.conf"));
    left.removeAll(QStringLiteral("Settings.conf.lock"));
    QCOMPARE(left, QStringList());
    QCOMPARE(QFile::exists(config.settingsPath() + QStringLiteral(".lock")), !fullDisk);
}

void SettingsFileEndToEndTest::runningCopySurvivesFileSizeSignal()
{
    // What a write past the limit raises, from outside: it must not end a
    // running copy in the middle of a save.
    RingcastProcess running;
    QVERIFY(running.waitForLine(QStringLiteral("Ringcast started")));
    QCOMPARE(::kill(pid_t(running.pid()), SIGXFSZ), 0);
    QCOMPARE(running.waitForExit(500), RingcastProcess::kTimedOut);
}

void SettingsFileEndToEndTest::hotkeyPlaysWhileSaveWaits_data()
{
    QTest::addColumn<bool>("letGo");
    QTest::newRow("lock let go during the wait") << true;
    QTest::newRow("lock held past the wait") << false;
}

// OK while another saver holds the lock: the save waits for it, and the
// running copy goes on meanwhile: the hotkey starts an animation, which ticks.
void SettingsFileEndToEndTest::hotkeyPlaysWhileSaveWaits()
{
    QFETCH(bool, letGo);
    // A running instance as start-up builds it, with the hotkey listener.
    writeFile(config.settingsPath(), "[General]\nmaxRadius=500\nsizeMultiplierPercent=300\nanimationSpeed=20\n");
    Ringcast overlay(X11Presenter::factory());
    auto *entry = new OverlayStarter(&overlay);
    GlobalKeyHandler keyHandler(entry);
    InstanceDialog dialog;
    HotkeyListener listener(entry);
    SettingsParts parts;
    parts.add(&overlay, &Ringcast::setLook, &settings::Snapshot::look);
    parts.add(&listener, &HotkeyListener::setTriggers, &settings::Snapshot::triggers);
    parts.reread();
    connectSettingsRequests(&keyHandler, &dialog, &parts);
    listener.start();
    // The grab may follow the listener's start by a moment.
    bool played = false;
    for (int attempt = 0; attempt < 50 && !played; ++attempt) {
        x.tap({"Control_L", "Alt_L", "m"});
        QTest::qWait(100);
        played = overlay.animating();
    }
    QVERIFY(played);
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.animating(), testsupport::scaledTimeout(5000));
    const QByteArray before = readFile(config.settingsPath());

    QLockFile other(config.settingsPath() + QStringLiteral(".lock"));
    QVERIFY(other.tryLock(0));
    testsupport::LogCapture log;
    bool saving = false;
    QVector<int> radii; // while the save waits, once the hotkey has played
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!saving)
            return;
        if (!overlay.animating()) {
            if (radii.isEmpty())
                x.tap({"Control_L", "Alt_L", "m"});
            return;
        }
        radii << overlay.radius();
        if (radii.size() == 3 && letGo)
            other.unlock();
    });
    during.start(100);
    qint64 okMs = -1;
    QTimer::singleShot(0, &keyHandler, [&] {
        QElapsedTimer clock;
        clock.start();
        saving = true;
        static_cast<SettingsDialog *>(dialog.current())->pressOk();
        saving = false;
        okMs = clock.elapsed();
    });
    emit keyHandler.openSettings();
    qInfo("OK returned after %lld ms, radii while waiting: %s", okMs,
          qPrintable(QStringList(QStringList() << QString::number(radii.value(0)) << QString::number(radii.value(2)))
                         .join(QStringLiteral(" then "))));
    QVERIFY(radii.size() >= 3);
    QVERIFY(radii[2] < radii[0]);
    const QString warning = QStringLiteral("Could not save settings to \"%1\"").arg(config.settingsPath());
    QCOMPARE(log.count(warning), letGo ? 0 : 1);
    QCOMPARE(readFile(config.settingsPath()) == before, !letGo);
    if (!letGo)
        QVERIFY(okMs >= settings::SaveLock::kWaitMs - 100);
}

QTEST_MAIN(SettingsFileEndToEndTest)
#include "tst_settingsfile_e2e.moc"
