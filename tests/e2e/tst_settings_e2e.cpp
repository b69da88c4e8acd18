#include "tests/support/StoredKeys.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::RingcastProcess;

// Chords of keysym names, each pressed together.
using Chords = QList<QList<const char *>>;
Q_DECLARE_METATYPE(Chords)

// The real binary's settings dialog under Xvfb, driven by XTest keys.
class SettingsEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void okByReturnWritesAndExits_data();
    void okByReturnWritesAndExits();
    void triggerRowsByKeyboardAlone_data();
    void triggerRowsByKeyboardAlone();
    void escapeLeavesFileUnchanged();
    void unwritableStoreIsReported_data();
    void unwritableStoreIsReported();
    void hotkeyPlaysNothingWhenDisabled();
    void taskBarFindsTheMenuEntry();
    void standaloneSaveReachesRunningInstance();
    void handEditReachesRunningInstance();
    void saveDuringAnimationDoesNotRestartIt();

private:
    // Presses Ctrl+Alt+M until `line` is logged after line `from`: the
    // listener's grab, and a reread after a save, may still be on the way.
    bool pressHotkeyUntil(RingcastProcess &process, const QString &line, int from = 0);

    // Waits for the standalone dialog, puts the pointer on it (no window
    // manager: keys go to the window under the pointer) and types `key`.
    bool typeIntoDialog(const char *key);
    // Waits for the standalone dialog and clicks its margin, which activates
    // it and puts the focus on its first editor.
    bool focusDialog();

    testsupport::TempConfig config;
    xsupport::XConnection x;
};

static const QString kTitle = QStringLiteral("Ringcast Settings");

void SettingsEndToEndTest::init()
{
    QVERIFY(x.ok());
    config.remove();
}

bool SettingsEndToEndTest::typeIntoDialog(const char *key)
{
    const auto window = x.waitForWindow(kTitle);
    if (!window)
        return false;
    // A point on the dialog's margin, clear of every editor.
    x.movePointer(window->geometry.left() + 3, window->geometry.center().y());
    x.tap({key});
    return true;
}

bool SettingsEndToEndTest::focusDialog()
{
    const auto window = x.waitForWindow(kTitle);
    if (!window)
        return false;
    x.click(window->geometry.left() + 3, window->geometry.center().y());
    return x.waitForFocus(window->id);
}

void SettingsEndToEndTest::okByReturnWritesAndExits_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("--settings") << QStringList{"--settings"};
    QTest::newRow("--debug --settings") << QStringList{"--debug", "--settings"};
}

void SettingsEndToEndTest::okByReturnWritesAndExits()
{
    QFETCH(QStringList, args);
    RingcastProcess process(args);
    QVERIFY(process.waitForLine("Opening settings in standalone mode"));
    QVERIFY(typeIntoDialog("Return"));
    QCOMPARE(process.waitForExit(), 0);
    QCOMPARE(generalKeys(config.read()), defaultKeys());
    QCOMPARE(process.countLines("Running in debug mode"), 0);
    QCOMPARE(process.countLines("Ringcast started"), 0);
}

void SettingsEndToEndTest::triggerRowsByKeyboardAlone_data()
{
    // Keys after the focus lands on the first editor, and the file after OK.
    QTest::addColumn<Chords>("keys");
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<QString>("doubleCtrl");
    Chords toHotkey; // past the effect's four rows too
    for (int i = 0; i < 13; ++i)
        toHotkey << QList<const char *>{"Tab"};
    QTest::newRow("a chord of one's own, double tap on")
        << (Chords(toHotkey) << QList<const char *>{"Control_L", "Shift_L", "F9"} << QList<const char *>{"Tab"}
                             << QList<const char *>{"Tab"} << QList<const char *>{"space"}
                             << QList<const char *>{"Return"})
        << "Ctrl+Shift+F9" << "true";
    QTest::newRow("cleared") << (Chords(toHotkey) << QList<const char *>{"Tab"} << QList<const char *>{"space"}
                                                  << QList<const char *>{"Return"})
                             << "" << "false";
}

void SettingsEndToEndTest::triggerRowsByKeyboardAlone()
{
    QFETCH(Chords, keys);
    QFETCH(QString, hotkey);
    QFETCH(QString, doubleCtrl);
    RingcastProcess dialog({"--settings"});
    QVERIFY(dialog.waitForLine("Opening settings in standalone mode"));
    QVERIFY(focusDialog());
    for (const QList<const char *> &chord : keys)
        x.tap(chord);
    QCOMPARE(dialog.waitForExit(), 0);
    const QMap<QString, QString> stored = generalKeys(config.read());
    QCOMPARE(stored.value("hotkey", "absent"), hotkey);
    QCOMPARE(stored.value("enableDoubleCtrl"), doubleCtrl);
    QCOMPARE(stored.value("maxRadius"), QStringLiteral("100"));
}

void SettingsEndToEndTest::escapeLeavesFileUnchanged()
{
    const QByteArray original = "; by hand\n[General]\nmaxRadius = 1000\ncolorMode=7\n";
    config.write(original);
    RingcastProcess process({"--settings"});
    QVERIFY(typeIntoDialog("Escape"));
    QCOMPARE(process.waitForExit(), 0);
    QCOMPARE(config.read(), original);
}

void SettingsEndToEndTest::unwritableStoreIsReported_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::newRow("read-only configuration folder") << false;
    QTest::newRow("read-only settings folder and file") << true;
}

void SettingsEndToEndTest::unwritableStoreIsReported()
{
    QFETCH(bool, withFile);
    QTemporaryDir home;
    const QString folder = home.path() + "/Ringcast";
    const QString file = folder + "/Settings.conf";
    QByteArray original;
    if (withFile) {
        original = "[General]\nmaxRadius=300\n";
        QVERIFY(QDir().mkpath(folder));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(original);
        out.close();
        QVERIFY(::chmod(qPrintable(file), 0444) == 0);
    }
    const QString readOnly = withFile ? folder : home.path();
    QVERIFY(::chmod(qPrintable(readOnly), 0555) == 0);

    // Root writes through permissions; without its override it meets them.
    RingcastProcess::Launcher launcher;
    if (::geteuid() == 0)
        launcher.command = QStringList{"setpriv", "--bounding-set", "-dac_override,-dac_read_search"};
    RingcastProcess process(launcher, {"--settings"}, {"XDG_CONFIG_HOME=" + home.path()});
    QVERIFY(typeIntoDialog("Return"));
    const int status = process.waitForExit();
    ::chmod(qPrintable(readOnly), 0755);

    QCOMPARE(status, 0);
    QVERIFY2(process.lines().contains(QStringLiteral("Could not save settings to \"%1\"").arg(file)),
             qPrintable(process.lines().join('\n')));
    QFile in(file);
    QCOMPARE(in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray(), original);
}

void SettingsEndToEndTest::hotkeyPlaysNothingWhenDisabled()
{
    config.write("[General]\nenableAnimation=false\n");
    RingcastProcess process;
    QVERIFY(process.waitForLine("Ringcast started"));
    // "Ringcast started" may come before the listener's grab: press until
    // the request arrives. The overlay refuses it and stays hidden.
    bool refused = false;
    for (int attempt = 0; attempt < 25 && !refused; ++attempt) {
        x.tap({"Control_L", "Alt_L", "m"});
        refused = process.waitForLine("Animation disabled in settings", 200);
    }
    QVERIFY(refused);
    QVERIFY(!x.findOverlay());
    QCOMPARE(process.countLines("Animation started"), 0);
}

namespace {

// One property of a window as xprop prints it; `bytes` bounds what is read.
QString windowProperty(unsigned long window, const char *name, int bytes = 256)
{
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window), "-len", QString::number(bytes), "-notype", name});
    if (!xprop.waitForFinished(5000))
        return QString();
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

} // namespace

void SettingsEndToEndTest::taskBarFindsTheMenuEntry()
{
    RingcastProcess process({"--settings"});
    const auto window = x.waitForWindow(kTitle);
    QVERIFY(window);
    // Task bars match the window class to the entry's StartupWMClass, then
    // show the entry's icon; the window's own icon serves the others.
    QSettings entry(RINGCAST_DATA_DIR "/ringcast-settings.desktop", QSettings::IniFormat);
    const QString wmClass = entry.value("Desktop Entry/StartupWMClass").toString();
    QVERIFY(!wmClass.isEmpty());
    QCOMPARE(windowProperty(window->id, "WM_CLASS"), QStringLiteral("WM_CLASS = \"%1\", \"%1\"").arg(wmClass));
    // The first two numbers are the first icon's width and height.
    const QString icon = windowProperty(window->id, "_NET_WM_ICON", 8);
    QVERIFY2(icon.contains(QRegularExpression("Icon \\((16|24|32|48|64|128) x \\1\\)")), qPrintable(icon));
    QVERIFY(typeIntoDialog("Escape"));
    QCOMPARE(process.waitForExit(), 0);
}

bool SettingsEndToEndTest::pressHotkeyUntil(RingcastProcess &process, const QString &line, int from)
{
    for (int attempt = 0; attempt < 25; ++attempt) {
        x.tap({"Control_L", "Alt_L", "m"});
        if (process.waitForLine(line, 200, from))
            return true;
    }
    return false;
}

void SettingsEndToEndTest::standaloneSaveReachesRunningInstance()
{
    // No settings folder yet: the save creates it under the running copy.
    QDir(QFileInfo(config.settingsPath()).absolutePath()).removeRecursively();
    RingcastProcess running;
    QVERIFY(running.waitForLine("Ringcast started"));
    QVERIFY(pressHotkeyUntil(running, "Animation started"));
    QVERIFY(running.waitForLine("Animation finished"));

    // The fifth editor is "Enable Animation".
    RingcastProcess dialog({"--settings"});
    QVERIFY(dialog.waitForLine("Opening settings in standalone mode"));
    QVERIFY(focusDialog());
    for (int i = 0; i < 4; ++i)
        QVERIFY(typeIntoDialog("Tab"));
    QVERIFY(typeIntoDialog("space"));
    QVERIFY(typeIntoDialog("Return"));
    QCOMPARE(dialog.waitForExit(), 0);
    QCOMPARE(generalKeys(config.read()).value("enableAnimation"), QStringLiteral("false"));

    // A save is followed within a second; a press before that would play.
    QTest::qWait(testsupport::scaledTimeout(1000));
    const int from = running.lines().size();
    QVERIFY(pressHotkeyUntil(running, "Animation disabled in settings", from));
    QVERIFY(!x.findOverlay());
    QCOMPARE(running.countLines("Animation started"), 1);
}

void SettingsEndToEndTest::handEditReachesRunningInstance()
{
    const QPoint left(400, 500), right(600, 500);
    config.write("[General]\nenableShake=true\n");
    x.movePointer(left.x(), left.y());
    RingcastProcess running;
    QVERIFY(running.waitForLine("Ringcast started"));
    x.shake(left, right, 7);
    QVERIFY(running.waitForLine("Mouse shake detected"));
    QVERIFY(running.waitForLine("Animation finished"));

    // The file rewritten in place, as a text editor may: a save is followed
    // within a second, so a shake after that finds the shake turned off.
    config.write("[General]\nenableShake=false\n");
    QTest::qWait(testsupport::scaledTimeout(1000));
    x.shake(left, right, 7);
    QTest::qWait(500); // the last moves need a few polls to be seen
    QCOMPARE(running.countLines("Mouse shake detected"), 1);
    QVERIFY(!x.findOverlay());
}

void SettingsEndToEndTest::saveDuringAnimationDoesNotRestartIt()
{
    // 1000 px of rings at 1 px a 16 ms tick: 16 s of animation.
    const QByteArray slow = "[General]\nmaxRadius=500\nsizeMultiplierPercent=200\nanimationSpeed=1\n";
    config.write(slow);
    RingcastProcess running;
    QVERIFY(running.waitForLine("Ringcast started"));
    QVERIFY(pressHotkeyUntil(running, "Animation started"));
    QVERIFY(x.waitForOverlay(true));
    const int from = running.lines().size();

    config.write(slow + "enableAnimation=false\n");
    QTest::qWait(testsupport::scaledTimeout(1000));
    // The press after the reread is refused; the animation it finds goes on.
    QVERIFY(pressHotkeyUntil(running, "Animation disabled in settings", from));
    QVERIFY(x.findOverlay());
    QCOMPARE(running.countLines("Animation finished"), 0);

    // A faster speed saved now ends the same animation early.
    config.write("[General]\nmaxRadius=500\nsizeMultiplierPercent=200\nanimationSpeed=20\n"
                 "enableAnimation=false\n");
    QVERIFY(running.waitForLine("Animation finished", 5000));
    QCOMPARE(running.countLines("Animation started"), 1);
    QCOMPARE(running.countLines("Animation finished"), 1);
}

QTEST_GUILESS_MAIN(SettingsEndToEndTest)
#include "tst_settings_e2e.moc"
