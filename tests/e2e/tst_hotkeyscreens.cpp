#include "tests/e2e/Keyboard.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

using testsupport::RingcastProcess;

// The real binary on a display of two X screens (see CMakeLists.txt): the
// hotkey on the second screen, and after a monitor change on the first;
// --locate and double-tap Ctrl on either.
class HotkeyScreensTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void playsOnTheScreenOfThePointer();
    void monitorChangeAgreesWithTheShake();
    void otherTriggersPlayOnTheScreenOfThePointer_data();
    void otherTriggersPlayOnTheScreenOfThePointer();
    void shakePlaysOnTheScreenOfThePointer();

private:
    testsupport::TempConfig config;
    xsupport::XConnection x;
};

namespace {

QString startLine(QPoint p)
{
    return QString("Animation started at position: QPoint(%1,%2)").arg(p.x()).arg(p.y());
}

// Moves the pointer to (x, y) of X screen `screen`.
void movePointer(int screen, QPoint p)
{
    QCOMPARE(QProcess::execute("xdotool", {"mousemove", "--screen", QString::number(screen), QString::number(p.x()),
                                           QString::number(p.y())}),
             0);
}

// Whether a mapped override-redirect window of X screen `screen` is the
// overlay's place for an effect at `pointer`.
bool overlayAt(int screen, QPoint pointer)
{
    bool found = false;
    Display *display = XOpenDisplay(nullptr);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    const QRect screens(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
    if (XQueryTree(display, RootWindow(display, screen), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.override_redirect
                && attributes.map_state == IsViewable)
                found |= testsupport::centredOn(QRect(attributes.x, attributes.y, attributes.width, attributes.height),
                                                pointer, screens);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

// Whether a mapped override-redirect window of X screen `screen` holds
// `pointer`: the overlay that followed it keeps its size and its place
// about it, so it need not be centred.
bool overlayHolding(int screen, QPoint pointer)
{
    bool found = false;
    Display *display = XOpenDisplay(nullptr);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, RootWindow(display, screen), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.override_redirect
                && attributes.map_state == IsViewable)
                found |= QRect(attributes.x, attributes.y, attributes.width, attributes.height).contains(pointer);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

// Presses Ctrl+Alt+M until an effect starts at `expected`: the first presses
// may come before the listener's grab.
bool hotkeyStarts(RingcastProcess &ringcast, QPoint expected)
{
    const int from = ringcast.lines().size();
    QDeadlineTimer deadline(testsupport::scaledTimeout(10000));
    do {
        keyboard::tapWithCtrlAlt(keyboard::keycodeFor("m"));
        if (ringcast.waitForLine(startLine(expected), 300, from))
            return true;
    } while (!deadline.hasExpired());
    return false;
}

// A shake by XTest motion on X screen `screen` (xdotool's mousemove warps,
// which raw motion does not report), 40 ms between the moves.
void shakeOn(int screen, QPoint from, QPoint to, int moves)
{
    Display *display = XOpenDisplay(nullptr);
    for (int i = 0; i < moves; ++i) {
        const QPoint p = i % 2 == 0 ? to : from;
        XTestFakeMotionEvent(display, screen, p.x(), p.y(), CurrentTime);
        XSync(display, False);
        QThread::msleep(40);
    }
    XCloseDisplay(display);
}

bool xrandr(const QStringList &args)
{
    return keyboard::run("xrandr", args);
}

} // namespace

void HotkeyScreensTest::initTestCase()
{
    QVERIFY(x.ok());
    Display *display = XOpenDisplay(nullptr);
    QCOMPARE(ScreenCount(display), 2);
    XCloseDisplay(display);
}

void HotkeyScreensTest::playsOnTheScreenOfThePointer()
{
    RingcastProcess ringcast;
    QVERIFY(ringcast.waitForLine("Ringcast started"));
    movePointer(0, QPoint(500, 400));
    QVERIFY(hotkeyStarts(ringcast, QPoint(500, 400)));
    QTRY_VERIFY(overlayAt(0, QPoint(500, 400)));

    movePointer(1, QPoint(300, 200));
    QVERIFY(hotkeyStarts(ringcast, QPoint(300, 200)));
    QTRY_VERIFY(overlayAt(1, QPoint(300, 200)));
    QTRY_VERIFY(!overlayAt(0, QPoint(500, 400)));

    // And back.
    movePointer(0, QPoint(700, 600));
    QVERIFY(hotkeyStarts(ringcast, QPoint(700, 600)));
    QTRY_VERIFY(overlayAt(0, QPoint(700, 600)));
    QCOMPARE(ringcast.raw().state(), QProcess::Running);
}

void HotkeyScreensTest::monitorChangeAgreesWithTheShake()
{
    RingcastProcess ringcast(QStringList(), {"QT_SCALE_FACTOR=2"});
    QVERIFY(ringcast.waitForLine("Ringcast started"));
    movePointer(0, QPoint(100, 100));
    QVERIFY(hotkeyStarts(ringcast, QPoint(50, 50)));

    // The first screen's monitor goes from 1280 x 1024 to 1000 x 800.
    QVERIFY(xrandr({"--screen", "0", "--newmode", "1000x800", "0", "1000", "0", "0", "0", "800", "0", "0", "0"}));
    QVERIFY(xrandr({"--screen", "0", "--addmode", "screen", "1000x800"}));
    QVERIFY(xrandr({"--screen", "0", "--output", "screen", "--mode", "1000x800"}));

    // XTest motion, not a warp, which a resting shake poll would not see.
    const QPoint left(700, 500), right(900, 500);
    x.movePointer(left.x(), left.y());
    const int from = ringcast.lines().size();
    keyboard::tapWithCtrlAlt(keyboard::keycodeFor("m"));
    QVERIFY(ringcast.waitForLine("Animation started at position:", 5000, from));
    const QString hotkeyLine = ringcast.lines().mid(from).filter("Animation started").first();
    const QString point = hotkeyLine.section(' ', 4, 4);

    // A shake that ends where the hotkey was pressed, once the move to it
    // has left the shake window.
    QTest::qWait(800);
    x.shake(left, right, 7);
    QVERIFY(ringcast.waitForLine("Mouse shake detected", 5000, from));
    const QString shakeLine = ringcast.lines().mid(from).filter("Mouse shake detected").first();
    QVERIFY2(shakeLine.endsWith("at position: " + point), qPrintable(hotkeyLine + "\n" + shakeLine));
    QCOMPARE(point, QString("QPoint(350,250)"));
}

void HotkeyScreensTest::otherTriggersPlayOnTheScreenOfThePointer_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("--locate, to a running copy") << "locate";
    QTest::newRow("--locate, played by itself") << "one-shot";
    QTest::newRow("double-tap Ctrl") << "double tap";
}

void HotkeyScreensTest::otherTriggersPlayOnTheScreenOfThePointer()
{
    QFETCH(QString, trigger);
    config.write("[General]\nenableDoubleCtrl=true\n");
    std::unique_ptr<RingcastProcess> copy;
    if (trigger != "one-shot") {
        copy = std::make_unique<RingcastProcess>();
        QVERIFY(copy->waitForLine("Ringcast started"));
    }
    const int ctrl = keyboard::keycodeFor("Control_L");
    for (const int screen : {1, 0}) {
        const QPoint pointer = screen == 1 ? QPoint(300, 200) : QPoint(500, 400);
        movePointer(screen, pointer);
        std::unique_ptr<RingcastProcess> locate;
        RingcastProcess *player = copy.get();
        const int from = player ? player->lines().size() : 0;
        if (trigger == "double tap") {
            // The selection is made a moment after the start.
            QDeadlineTimer deadline(testsupport::scaledTimeout(10000));
            do {
                keyboard::tap({ctrl});
                keyboard::tap({ctrl});
            } while (!player->waitForLine(startLine(pointer), 300, from) && !deadline.hasExpired());
        } else {
            // The claim is made before "Ringcast started".
            locate = std::make_unique<RingcastProcess>(QStringList{"--locate"});
            if (!player)
                player = locate.get();
        }
        QVERIFY(player->waitForLine(startLine(pointer), 5000, from));
        QTRY_VERIFY(overlayAt(screen, pointer));
        QVERIFY(player->waitForLine("Animation finished", 5000, from));
        if (trigger == "one-shot")
            QCOMPARE(locate->waitForExit(), 0);
    }
    config.remove();
}

// The poll follows the pointer to the second X screen: the shake plays there,
// at the pointer, and not on the first; back on the first it plays there.
void HotkeyScreensTest::shakePlaysOnTheScreenOfThePointer()
{
    RingcastProcess ringcast;
    QVERIFY(ringcast.waitForLine("Ringcast started"));
    const QPoint left(200, 250), right(420, 250);
    for (const int screen : {1, 0}) {
        movePointer(screen, left);
        QTest::qWait(800); // the move to the screen leaves the shake window
        const int from = ringcast.lines().size();
        shakeOn(screen, left, right, 7);
        QVERIFY(ringcast.waitForLine("Mouse shake detected", 5000, from));
        // The pointer at the detection: one end of the strokes or the other.
        const QString detected = ringcast.lines().mid(from).filter("Mouse shake detected").first();
        const QPoint at = detected.endsWith("QPoint(200,250)") ? left : right;
        QVERIFY2(detected.endsWith("QPoint(200,250)") || detected.endsWith("QPoint(420,250)"), qPrintable(detected));
        QVERIFY(ringcast.waitForLine(startLine(at), 5000, from));
        // The effect follows the pointer to where the strokes ended.
        const auto shown = [](int on, QPoint a, QPoint b) { return overlayHolding(on, a) || overlayHolding(on, b); };
        QTRY_VERIFY(shown(screen, left, right));
        QVERIFY(!shown(1 - screen, left, right));
        QVERIFY(ringcast.waitForLine("Animation finished", 5000, from));
    }
    QCOMPARE(ringcast.raw().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(HotkeyScreensTest)
#include "tst_hotkeyscreens.moc"
