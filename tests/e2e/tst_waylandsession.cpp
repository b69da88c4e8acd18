/*
 * Runs the real binary in an environment that looks like a Wayland desktop, with a headless
 * compositor started once for all the tests and an X server beside it. The tests vary what the
 * binary is given: both displays, Qt's Wayland platform by request, or no X display. They then
 * check where the overlay appears and that the session warning is printed once. Key presses and
 * pointer moves go through the X connection, so the hotkey is exercised there even when the
 * overlay is not.
 */
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using testsupport::RingcastProcess;

namespace {
const QString kWarning = QStringLiteral("Wayland session: the hotkey and the mouse shake only work");
const QString kSocket = QStringLiteral("ringcast-test-wayland");
} // namespace

// A Wayland session beside its X server, as on a GNOME or Plasma desktop:
// a headless Wayland compositor gives WAYLAND_DISPLAY, Xvfb gives DISPLAY.
class WaylandSessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void overlayOnTheXServer();
    void usersPlatformStands();
    void withoutXKeepsRunning();

private:
    QStringList session() const;
    // "Ringcast started" may come before the listener holds its grab.
    bool pressUntilStarted(RingcastProcess &ringcast);

    xsupport::XConnection x;
    QProcess weston;
};

void WaylandSessionTest::initTestCase()
{
    QVERIFY(x.ok());
    weston.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // An idle time of 0 turns off the compositor's idle timeout, so it does not go idle during the
    // tests.
    weston.start(QStringLiteral("weston"), {"--backend=headless-backend.so", "--socket=" + kSocket, "--idle-time=0"});
    QVERIFY(weston.waitForStarted());
    const QString socket = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(kSocket);
    // A started process is not yet listening; the socket file shows that clients can connect.
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000), qPrintable(socket));
}

void WaylandSessionTest::cleanupTestCase()
{
    weston.terminate();
    weston.waitForFinished();
}

QStringList WaylandSessionTest::session() const
{
    // DISPLAY is not set here, so tests can append their own entry to drop it.
    return {"WAYLAND_DISPLAY=" + kSocket, "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME"};
}

bool WaylandSessionTest::pressUntilStarted(RingcastProcess &ringcast)
{
    // Only lines printed from here on count, so an earlier animation cannot pass for this one.
    const int from = ringcast.lines().size();
    // At 200 ms a try, 50 tries give the listener about 10 seconds to take its grab. The pointer
    // must already be at (333,444), as the awaited line names that position.
    for (int attempt = 0; attempt < 50; ++attempt) {
        x.tap({"Control_L", "Alt_L", "m"});
        if (ringcast.waitForLine(QStringLiteral("Animation started at position: QPoint(333,444)"), 200, from))
            return true;
    }
    return false;
}

void WaylandSessionTest::overlayOnTheXServer()
{
    RingcastProcess ringcast(QStringList(), session());
    QVERIFY(ringcast.waitForLine(QStringLiteral("Ringcast started")));
    QCOMPARE(ringcast.countLines(kWarning), 1);
    x.movePointer(333, 444);
    QVERIFY(pressUntilStarted(ringcast));
    QVERIFY(x.waitForOverlay(true));
    // Safe to dereference only because the wait above has found the overlay.
    QVERIFY(testsupport::centredOn(x.findOverlay()->geometry, QPoint(333, 444), x.screenGeometry()));
    QVERIFY(ringcast.waitForLine(QStringLiteral("Animation finished")));
    // Counted again after a full animation: playing must not repeat the warning.
    QCOMPARE(ringcast.countLines(kWarning), 1);
}

void WaylandSessionTest::usersPlatformStands()
{
    // Asked for Wayland, the overlay goes there: the X server shows nothing.
    RingcastProcess ringcast(QStringList(), session() << QStringLiteral("QT_QPA_PLATFORM=wayland"));
    QVERIFY(ringcast.waitForLine(QStringLiteral("Ringcast started")));
    x.movePointer(333, 444);
    QVERIFY(pressUntilStarted(ringcast));
    // The animation has been reported by now, so half a second without an X overlay means that it
    // was shown elsewhere.
    QVERIFY(!x.waitForOverlay(true, 500));
    QCOMPARE(ringcast.countLines(kWarning), 1);
}

void WaylandSessionTest::withoutXKeepsRunning()
{
    RingcastProcess ringcast(QStringList(), session() << QStringLiteral("DISPLAY"));
    QVERIFY(ringcast.waitForLine(QStringLiteral("Ringcast started")));
    QVERIFY(ringcast.waitForLine(QStringLiteral("XOpenDisplay failed: cannot register global hotkey")));
    // Losing the hotkey must not end the program: still running after a second is the pass.
    QCOMPARE(ringcast.waitForExit(1000), RingcastProcess::kTimedOut);
    QCOMPARE(ringcast.countLines(kWarning), 1);
}

QTEST_MAIN(WaylandSessionTest)
#include "tst_waylandsession.moc"
