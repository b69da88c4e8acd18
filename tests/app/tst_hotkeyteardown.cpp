#include "app/Startup.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include <X11/Xlib.h>

// The normal start-up run in this process, its event loop quit from inside
// while hotkey presses keep arriving: the listener must be stopped and joined
// before the overlay it posts to goes (the sanitizer builds watch for use
// after free and leaks), and must let go of its grabs.
class HotkeyTeardownTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void quitWhilePressesArrive();

private:
    testsupport::TempConfig config;
};

namespace {

const QPoint kPointer(123, 45);
const QString kStarted = "Animation started at position: QPoint(123,45)";
testsupport::LogCapture *capture = nullptr;

bool effectStarted()
{
    const QStringList lines = capture->lines();
    return std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) { return line.startsWith(kStarted); });
}

std::atomic<bool> keepTapping{false};
std::thread tapper;

// Presses the hotkey until the effect has started, then quits while another
// thread keeps pressing it, so requests are on the way all through teardown.
void driveAndQuit()
{
    auto x = std::make_shared<xsupport::XConnection>();
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [x] {
        if (tapper.joinable())
            return;
        if (!effectStarted()) {
            x->tap({"Control_L", "Alt_L", "m"});
            return;
        }
        keepTapping = true;
        tapper = std::thread([] {
            xsupport::XConnection own;
            while (keepTapping)
                own.tap({"Control_L", "Alt_L", "m"});
        });
        QTimer::singleShot(200, QCoreApplication::quit);
    });
    x->movePointer(kPointer.x(), kPointer.y());
    timer->start(50);
}

} // namespace

void HotkeyTeardownTest::initTestCase()
{
    // As for the program's own runs: with no address at all, Qt's
    // accessibility asks libdbus for the session bus, which forks to launch
    // one, and that can hang the event loop's start under load.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // Runs in every QApplication constructor, before its event loop.
    qAddPreRoutine([] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), driveAndQuit, Qt::QueuedConnection);
    });
}

void HotkeyTeardownTest::quitWhilePressesArrive()
{
    QVERIFY2(xsupport::canGrabKey("m", ControlMask | Mod1Mask), "the hotkey must be free before the run");
    testsupport::LogCapture log;
    capture = &log;
    int argc = 1;
    char name[] = "ringcast";
    char *argv[] = {name, nullptr};
    const int status = runRingcast(argc, argv);
    keepTapping = false;
    if (tapper.joinable())
        tapper.join();
    capture = nullptr;
    QCOMPARE(status, 0);
    QCOMPARE(log.count("Ringcast started"), 1);
    QVERIFY(effectStarted());
    QVERIFY2(!log.lines().join('\n').contains("in use by another program"), qPrintable(log.lines().join('\n')));
    // The listener has closed its connection, and with it its grabs.
    QVERIFY(xsupport::canGrabKey("m", ControlMask | Mod1Mask));
}

QTEST_APPLESS_MAIN(HotkeyTeardownTest)
#include "tst_hotkeyteardown.moc"
