#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <memory>

using testsupport::RingcastProcess;

// Nothing is drawn over a lock screen: with a locker holding the keyboard
// (a stand-in's grabs, i3lock or xsecurelock), double-tap Ctrl and --locate play
// nothing and say why; once the locker has gone, both play again.

namespace {

const QRect kScreen(0, 0, 1280, 1024);
const char kStarted[] = "Animation started at position:";
const char kDoubleTapHeld[] = "Double-tap Ctrl ignored: another program holds the keyboard grab";
const char kLocateHeld[] = "Locate request ignored: another program holds the keyboard grab";

// A screen locker: our stand-in's grabs on a screen-sized window, or a real
// locker (`program`), which counts as locked once its keyboard grab holds.
class Locker {
public:
    Locker(xsupport::XConnection &x, const QString &program = {}) : x(x)
    {
        if (!program.isEmpty()) {
            QStringList arguments;
            if (program == QLatin1String("i3lock"))
                arguments << QStringLiteral("-n"); // stays in the foreground, to be ended
            real.start(program, arguments);
            locked = real.waitForStarted(5000);
            QDeadlineTimer deadline(testsupport::scaledTimeout(5000));
            while (locked && keyboardFree() && !deadline.hasExpired())
                QThread::msleep(10);
            locked = locked && !keyboardFree();
            return;
        }
        window = x.createWindow(kScreen, true);
        x.setFocus(window);
        locked = x.grabKeyboard(window) && x.grabPointer(window);
    }
    ~Locker() { end(); }
    bool ok() const { return locked; }
    void end()
    {
        if (real.state() != QProcess::NotRunning) {
            real.kill();
            real.waitForFinished(3000);
        }
        if (window != 0) {
            x.ungrab();
            x.destroyWindow(window);
            window = 0;
        }
    }

private:
    // Whether this test could take the keyboard now: not while a locker holds it.
    bool keyboardFree()
    {
        const bool free = x.grabKeyboard(x.rootWindow());
        if (free)
            x.ungrab();
        return free;
    }

    xsupport::XConnection &x;
    QProcess real;
    unsigned long window = 0;
    bool locked = false;
};

} // namespace

class LockScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void runningCopy_data();
    void runningCopy();
    void locateOnItsOwn();
    void locateWaitsForAKeyBindingsGrab();

private:
    bool doubleTapPlays(int tries);
    bool locatePlays(RingcastProcess &player, int from);

    testsupport::TempConfig config;
    xsupport::XConnection x;
    std::unique_ptr<RingcastProcess> ringcast;
};

void LockScreenTest::initTestCase()
{
    QVERIFY(x.ok());
    // A locker's window covers the screen and holds the focus: with the
    // full-screen rule on, that rule would hold the double tap back first.
    config.write("[General]\nenableDoubleCtrl=true\nignoreShakeInFullScreen=false\n");
}

void LockScreenTest::cleanup()
{
    ringcast.reset();
    x.ungrab();
}

// Taps until one plays (the listener selects the raw keys a moment after the
// start), at most `tries` times.
bool LockScreenTest::doubleTapPlays(int tries)
{
    const int from = ringcast->lines().size();
    for (int i = 0; i < tries; ++i) {
        x.tap({"Control_L"});
        x.tap({"Control_L"});
        if (ringcast->waitForLine(kStarted, 500, from))
            return ringcast->waitForLine("Animation finished", 5000, from);
    }
    return false;
}

void LockScreenTest::runningCopy_data()
{
    QTest::addColumn<QString>("locker");
    QTest::newRow("a locker's stand-in") << QString();
    for (const char *program : {"i3lock", "xsecurelock"})
        QTest::newRow(program) << QString::fromLatin1(program);
}

void LockScreenTest::runningCopy()
{
    QFETCH(QString, locker);
    if (!locker.isEmpty() && QStandardPaths::findExecutable(locker).isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL(qPrintable(locker + " is not installed"));
        QSKIP("the locker is not installed");
    }
    x.movePointer(640, 512);
    ringcast = std::make_unique<RingcastProcess>();
    QVERIFY(ringcast->waitForLine("Ringcast started"));
    QVERIFY(doubleTapPlays(20));

    Locker lock(x, locker);
    QVERIFY(lock.ok());
    QTest::qWait(500); // a new double tap, not the third tap of the last
    int from = ringcast->lines().size();
    x.tap({"Control_L"});
    x.tap({"Control_L"});
    QVERIFY(ringcast->waitForLine(kDoubleTapHeld, 5000, from));
    RingcastProcess locate({"--locate"});
    QCOMPARE(locate.waitForExit(), 0);
    QVERIFY(ringcast->waitForLine(kLocateHeld, 5000, from));
    QTest::qWait(testsupport::scaledTimeout(300));
    QVERIFY(ringcast->lines().mid(from).filter(kStarted).isEmpty());
    QVERIFY(!x.findOverlay());

    lock.end();
    QTest::qWait(500);
    QVERIFY(doubleTapPlays(3));
    from = ringcast->lines().size();
    RingcastProcess again({"--locate"});
    QCOMPARE(again.waitForExit(), 0);
    QVERIFY(ringcast->waitForLine(kStarted, 5000, from));
    QVERIFY(ringcast->countLines("ignored") == 2);
}

// With no copy running, --locate plays itself, or not at all.
void LockScreenTest::locateOnItsOwn()
{
    {
        Locker lock(x);
        QVERIFY(lock.ok());
        RingcastProcess locate({"--locate"});
        QCOMPARE(locate.waitForExit(testsupport::scaledTimeout(10000)), 0);
        QCOMPARE(locate.countLines(kLocateHeld), 1);
        QCOMPARE(locate.countLines(kStarted), 0);
    }
    RingcastProcess locate({"--locate"});
    QCOMPARE(locate.waitForExit(testsupport::scaledTimeout(10000)), 0);
    QCOMPARE(locate.countLines(kStarted), 1);
}

// A window manager holds the keyboard while the key bound to the command is
// down: the request plays once it comes up.
void LockScreenTest::locateWaitsForAKeyBindingsGrab()
{
    ringcast = std::make_unique<RingcastProcess>();
    QVERIFY(ringcast->waitForLine("Ringcast started"));
    const unsigned long window = x.createWindow(QRect(10, 10, 50, 50));
    QVERIFY(x.grabKeyboard(window));
    const int from = ringcast->lines().size();
    RingcastProcess locate({"--locate"});
    QCOMPARE(locate.waitForExit(), 0);
    QTest::qWait(200);
    QVERIFY(ringcast->lines().mid(from).filter(kStarted).isEmpty());
    x.ungrab();
    QVERIFY(ringcast->waitForLine(kStarted, 5000, from));
    QCOMPARE(ringcast->countLines("ignored"), 0);
    x.destroyWindow(window);
}

QTEST_GUILESS_MAIN(LockScreenTest)
#include "tst_lockscreen.moc"
