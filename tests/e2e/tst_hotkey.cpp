#include "tests/e2e/KeyProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <functional>
#include <memory>

#include <signal.h>

using testsupport::RingcastProcess;
using xsupport::XConnection;

// The global Ctrl+Alt+M of the real binary under Xvfb, keys injected by XTest.
class HotkeyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void combination_data();
    void combination();
    void autoRepeatRestartsAtThePointer();
    void grabHeldElsewhereIsReported();
    void runsOnWithoutAnXConnection();
    void survivesTheServerGoingAway_data();
    void survivesTheServerGoingAway();

private:
    testsupport::TempConfig config;
    XConnection x;
};

namespace {

const QStringList kHotkey{"Control_L", "Alt_L", "m"};
const QString kDisabled = "Animation disabled in settings";
const QString kRefused = "Global hotkey Ctrl+Alt+M is in use by another program: cannot register it";

QString startLine(const QPoint &p)
{
    return QString("Animation started at position: QPoint(%1,%2) effect:").arg(p.x()).arg(p.y());
}

void tap(XConnection &x, const QStringList &keys)
{
    QList<QByteArray> names;
    for (const QString &key : keys)
        names.append(key.toLatin1());
    QList<const char *> raw;
    for (const QByteArray &name : names)
        raw.append(name.constData());
    x.tap(raw);
}

void press(XConnection &x, const QStringList &keys, bool down)
{
    for (const QString &key : keys)
        x.key(key.toLatin1().constData(), down);
}

// Started and holding its grab, as far as another display allows telling:
// the hotkey is pressed until an effect starts.
std::unique_ptr<RingcastProcess> startRingcast(const std::function<void()> &pressHotkey,
                                               const QString &startedLine, const QStringList &env)
{
    auto process = std::make_unique<RingcastProcess>(QStringList(), env);
    if (!process->waitForLine("Ringcast started"))
        return nullptr;
    for (int attempt = 0; attempt < 50; ++attempt) {
        pressHotkey();
        if (process->waitForLine(startedLine, 200))
            return process;
    }
    return nullptr;
}

// Started and holding its grab: "Ringcast started" may come before the
// listener has grabbed, so the hotkey is pressed until a focused window no
// longer receives its M. Exactly one press then reached ringcast.
std::unique_ptr<RingcastProcess> startRingcast(XConnection &x, const QStringList &env = {})
{
    auto process = std::make_unique<RingcastProcess>(QStringList(), env);
    KeyProbe probe;
    if (!probe.ok() || !process->waitForLine("Ringcast started"))
        return nullptr;
    const int from = process->lines().size();
    QDeadlineTimer deadline(10000);
    do {
        probe.clear();
        tap(x, kHotkey);
        tap(x, {"z"});
        if (probe.waitForPress(KeyProbe::keycode("z")) && !probe.presses().contains(KeyProbe::keycode("m")))
            return process->waitForLine("Animation started at position:", 5000, from) ? std::move(process) : nullptr;
    } while (!deadline.hasExpired());
    return nullptr;
}

// Keys on a server that is about to die go through xdotool: an Xlib
// connection of this process would take it down with the server.
bool xdotool(const QString &display, const QStringList &args)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    tool.setProcessEnvironment(env);
    tool.start("xdotool", args);
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

} // namespace

void HotkeyTest::initTestCase()
{
    QVERIFY(x.ok());
}

void HotkeyTest::cleanup()
{
    config.remove();
    // No failed row may leave a key down for the next one.
    press(x, {"Shift_L", "m", "Alt_L", "Control_L"}, false);
}

void HotkeyTest::combination_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("locks");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("expected"); // where it starts; null: nothing may start

    QTest::newRow("Ctrl+Alt+M") << kHotkey << QStringList() << "1" << QPoint(300, 200) << QPoint(300, 200);
    QTest::newRow("Ctrl+Alt+M, Num Lock on")
        << kHotkey << QStringList{"Num_Lock"} << "1" << QPoint(310, 210) << QPoint(310, 210);
    QTest::newRow("right-hand Ctrl+Alt")
        << QStringList{"Control_R", "Alt_R", "m"} << QStringList() << "1" << QPoint(320, 220) << QPoint(320, 220);
    QTest::newRow("scale factor 2: logical coordinates")
        << kHotkey << QStringList() << "2" << QPoint(400, 300) << QPoint(200, 150);
    QTest::newRow("Ctrl+Alt+M, Caps Lock on")
        << kHotkey << QStringList{"Caps_Lock"} << "1" << QPoint(330, 230) << QPoint();
    QTest::newRow("Ctrl+Alt+Shift+M")
        << QStringList{"Control_L", "Alt_L", "Shift_L", "m"} << QStringList() << "1" << QPoint(340, 240)
        << QPoint();
    QTest::newRow("Ctrl+M") << QStringList{"Control_L", "m"} << QStringList() << "1" << QPoint(350, 250)
                            << QPoint();
    QTest::newRow("Alt+M") << QStringList{"Alt_L", "m"} << QStringList() << "1" << QPoint(360, 260) << QPoint();
}

void HotkeyTest::combination()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, locks);
    QFETCH(QString, scale);
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, expected);

    auto ringcast = startRingcast(x, {"QT_SCALE_FACTOR=" + scale});
    QVERIFY(ringcast);
    KeyProbe probe;
    QVERIFY(probe.ok());
    const int from = ringcast->lines().size();
    x.movePointer(pointer.x(), pointer.y());
    tap(x, locks);
    tap(x, keys);
    tap(x, locks);
    tap(x, {"z"});
    QVERIFY(probe.waitForPress(KeyProbe::keycode("z")));
    // The grabbed press goes to ringcast alone; any other reaches the focus.
    QCOMPARE(!probe.presses().contains(KeyProbe::keycode("m")), !expected.isNull());
    if (expected.isNull()) {
        // Still alive and listening; the pointer stays put until it is read.
        expected = pointer / scale.toInt();
        tap(x, kHotkey);
    }
    QVERIFY(ringcast->waitForLine(startLine(expected), 5000, from));
    const QStringList lines = ringcast->lines().mid(from);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(startLine(expected)) + " [012]$")
                 .match(lines.first())
                 .hasMatch(),
             qPrintable(lines.first()));
}

void HotkeyTest::autoRepeatRestartsAtThePointer()
{
    auto ringcast = startRingcast(x);
    QVERIFY(ringcast);
    const int from = ringcast->lines().size();
    const QList<QPoint> path{{500, 400}, {520, 380}, {90, 700}};
    x.movePointer(path[0].x(), path[0].y());
    press(x, kHotkey, true);
    for (const QPoint &p : path) {
        x.movePointer(p.x(), p.y());
        QVERIFY2(ringcast->waitForLine(startLine(p), 5000, from), qPrintable(startLine(p)));
    }
    press(x, kHotkey, false);
    QVERIFY(ringcast->countLines("Animation started at position:") >= path.size() + 1);
}

void HotkeyTest::grabHeldElsewhereIsReported()
{
    // Another program holds the combination (a second ringcast on the same
    // display never gets as far as grabbing).
    KeyProbe holder;
    QVERIFY(holder.ok());
    holder.grabHotkey();
    RingcastProcess ringcast;
    QVERIFY(ringcast.waitForLine(kRefused));
    QVERIFY(ringcast.waitForLine("Ringcast started"));

    x.movePointer(640, 512);
    tap(x, kHotkey);
    QVERIFY(holder.waitForPress(KeyProbe::keycode("m")));
    QVERIFY(!ringcast.waitForLine("Animation started", 500));
    QCOMPARE(ringcast.raw().state(), QProcess::Running);
    QCOMPARE(ringcast.countLines(kRefused), 1);
    QCOMPARE(ringcast.countLines("is in use by another program"), 1);
}

void HotkeyTest::runsOnWithoutAnXConnection()
{
    RingcastProcess ringcast(QStringList(), {"DISPLAY", "WAYLAND_DISPLAY=wayland-ringcast-test", "QT_QPA_PLATFORM=offscreen"});
    QVERIFY(ringcast.waitForLine("XOpenDisplay failed: cannot register global hotkey"));
    QVERIFY(ringcast.waitForLine("Ringcast started"));
    QCOMPARE(ringcast.raw().state(), QProcess::Running);
    QCOMPARE(ringcast.countLines("XOpenDisplay failed: cannot register global hotkey"), 1);
}

void HotkeyTest::survivesTheServerGoingAway_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("holdHotkey");
    QTest::newRow("SIGTERM, idle") << int(SIGTERM) << false;
    QTest::newRow("SIGKILL, idle") << int(SIGKILL) << false;
    QTest::newRow("SIGKILL, hotkey repeating") << int(SIGKILL) << true;
}

void HotkeyTest::survivesTheServerGoingAway()
{
    QFETCH(int, signal);
    QFETCH(bool, holdHotkey);
    // Without painting: Qt's own drawing may die of SIGPIPE when the server
    // goes mid-frame, and that is not the listener's to answer for.
    config.write("[General]\nenableAnimation=false\n");
    // Several rounds: the listener and Qt race to notice the hang-up.
    for (int round = 0; round < 3; ++round) {
        QProcess server;
        server.start("Xvfb", {"-noreset", "-nolisten", "tcp", "-displayfd", "1", "-screen", "0", "640x480x24"});
        QVERIFY(server.waitForReadyRead(10000));
        const QString display = ":" + QString::fromLatin1(server.readLine().trimmed());
        // Qt ends the process with exit() on its own thread, so the listener
        // thread, ended by then, is never joined: no leak worth a report.
        const QString tsan = qEnvironmentVariable("TSAN_OPTIONS") + ":report_thread_leaks=0";
        auto ringcast = startRingcast([&] { xdotool(display, {"key", "ctrl+alt+m"}); }, kDisabled,
                                      {"DISPLAY=" + display, "TSAN_OPTIONS=" + tsan});
        QVERIFY(ringcast);
        if (holdHotkey) {
            const int from = ringcast->lines().size();
            QVERIFY(xdotool(display, {"keydown", "ctrl+alt+m"}));
            QVERIFY(ringcast->waitForLine(kDisabled, 5000, from));
        }
        ::kill(pid_t(server.processId()), signal);
        QVERIFY(server.waitForFinished(10000));
        const int status = ringcast->waitForExit(10000);
        // Qt's own handling of a lost display: a plain exit, no signal, no core.
        QVERIFY2(status != RingcastProcess::kCrashed,
                 qPrintable(QString("signal %1\n").arg(ringcast->raw().exitCode()) + ringcast->lines().join('\n')));
        QCOMPARE(status, 1);
    }
}

QTEST_GUILESS_MAIN(HotkeyTest)
#include "tst_hotkey.moc"
