#include "app/SettingsRequests.h"
#include "hotkey/HotkeyListener.h"
#include "input/GlobalKeyHandler.h"
#include "overlay/OverlayStarter.h"
#include "overlay/Ringcast.h"
#include "settings/SettingsDialog.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QtTest>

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
    void hotkeyPlaysWhileLockIsHeld();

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
        // The file size limit fails writes past 1 KiB as a full disk does:
        // room for the lock, none for the new contents. Ignored, the limit's
        // signal leaves the failing write to report it.
        launcher.command = QStringList{"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=1024 -- \"$@\"", "sh"};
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

void SettingsFileEndToEndTest::hotkeyPlaysWhileLockIsHeld()
{
    // A running instance as start-up builds it, with the hotkey listener.
    writeFile(config.settingsPath(), kOld);
    Ringcast overlay;
    GlobalKeyHandler keyHandler(&overlay);
    InstanceDialog dialog;
    connectSettingsRequests(&keyHandler, &dialog, &overlay);
    HotkeyListener listener(new OverlayStarter(&overlay));
    listener.start();
    QLockFile other(config.settingsPath() + QStringLiteral(".lock"));
    QVERIFY(other.tryLock(0));
    testsupport::LogCapture log;

    qint64 okMs = -1;
    QTimer::singleShot(0, &keyHandler, [&] {
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(dialog.current(), "saveSettings", Qt::DirectConnection);
        okMs = clock.elapsed();
    });
    emit keyHandler.openSettings();
    QVERIFY(okMs >= 0);
    QVERIFY2(okMs < testsupport::scaledTimeout(1000), qPrintable(QString::number(okMs)));
    QCOMPARE(log.count(QStringLiteral("Could not save settings to \"%1\"").arg(config.settingsPath())), 1);
    QCOMPARE(readFile(config.settingsPath()), kOld);

    // Still held: Ctrl+Alt+M plays. The grab may follow "started" by a moment.
    bool played = false;
    for (int attempt = 0; attempt < 50 && !played; ++attempt) {
        x.tap({"Control_L", "Alt_L", "m"});
        QTest::qWait(100);
        played = overlay.animating();
    }
    QVERIFY(played);
    qInfo("OK returned after %lld ms", okMs);
}

QTEST_MAIN(SettingsFileEndToEndTest)
#include "tst_settingsfile_e2e.moc"
