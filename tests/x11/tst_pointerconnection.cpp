#include "tests/support/XSupport.h"
#include "x11/PointerConnection.h"
#include "x11/ScreenScale.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <poll.h>

// The shake poll's own pointer reads, converted as the poll converts them,
// must give exactly what QCursor::pos() gives, scaled or not, on one monitor
// or two. Each CMake variant sets the screens up and says what Qt must see:
// EXPECT_SCREENS, EXPECT_RATIO.

namespace {

// As the poll thread reads the pointer.
QPoint logicalPos(PointerConnection &link)
{
    const std::optional<QPoint> native = link.nativePos();
    return native ? nativeToLogical(*native, currentScreens()) : QPoint(-1, -1);
}

// Whether raw motion arrives within `ms`: queued with a reply, or on the socket.
bool moved(PointerConnection &link, int ms)
{
    if (link.takeEvents(false))
        return true;
    QElapsedTimer clock;
    clock.start();
    for (qint64 left = ms; left > 0; left = ms - clock.elapsed()) {
        pollfd fd{link.descriptor(), POLLIN, 0};
        if (::poll(&fd, 1, int(left)) > 0 && link.takeEvents(true))
            return true;
    }
    return false;
}

} // namespace

class PointerConnectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesQCursor_data();
    void matchesQCursor();
    void followsThePointer();
    void buttonsComeWithTheReply_data();
    void buttonsComeWithTheReply();
    void reportsMotionWhileArmed_data();
    void reportsMotionWhileArmed();
    void reportsAClickWithoutMotion();
    void readAheadStandsUntilMotion_data();
    void readAheadStandsUntilMotion();
    void frameReadsNeverWait();

private:
    xsupport::XConnection x;
};

void PointerConnectionTest::initTestCase()
{
    QVERIFY(x.ok());
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), qEnvironmentVariableIntValue("EXPECT_SCREENS"));
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(),
             qEnvironmentVariable("EXPECT_RATIO").toDouble());
}

void PointerConnectionTest::matchesQCursor_data()
{
    // X pixels on a 1280 x 1024 root; with two monitors the primary is the
    // 640 x 480 one at the origin.
    QTest::addColumn<QPoint>("native");
    QTest::newRow("origin") << QPoint(0, 0);
    QTest::newRow("odd pixel") << QPoint(401, 301);
    QTest::newRow("last pixel of 640 x 480") << QPoint(639, 479);
    QTest::newRow("just right of 640") << QPoint(640, 100);
    QTest::newRow("just below 480") << QPoint(100, 480);
    QTest::newRow("far corner") << QPoint(1279, 1023);
}

void PointerConnectionTest::matchesQCursor()
{
    QFETCH(QPoint, native);
    x.movePointer(native.x(), native.y());
    PointerConnection link;
    QVERIFY(link.ok());
    const QPoint ours = logicalPos(link);
    QCOMPARE(ours, QCursor::pos());
}

void PointerConnectionTest::followsThePointer()
{
    PointerConnection link;
    x.movePointer(10, 10);
    const QPoint first = logicalPos(link);
    x.movePointer(611, 411);
    QVERIFY(logicalPos(link) != first);
    QCOMPARE(logicalPos(link), QCursor::pos());
}

// Motion already reported before the server saw the disarming still
// arrives; a read's round trip and a short wait let it pass.
static void disarm(PointerConnection &link)
{
    link.disarm();
    link.nativePos();
    moved(link, 50);
}

void PointerConnectionTest::buttonsComeWithTheReply_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << 1;
    QTest::newRow("middle") << 2;
    QTest::newRow("right") << 3;
}

// The held button of a drag is in the position's own reply.
void PointerConnectionTest::buttonsComeWithTheReply()
{
    QFETCH(int, button);
    PointerConnection link;
    QVERIFY(link.nativePos());
    QVERIFY(!link.buttonHeld());
    x.button(button, true);
    QVERIFY(link.nativePos());
    QVERIFY(link.buttonHeld());
    x.button(button, false);
    QVERIFY(link.buttonHeld()); // the last reply's, until the next read
    QVERIFY(link.nativePos());
    QVERIFY(!link.buttonHeld());
}

void PointerConnectionTest::reportsMotionWhileArmed_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("warp");
    QTest::addColumn<bool>("readBefore"); // a read brings the event in with its reply
    QTest::addColumn<bool>("reported");
    QTest::newRow("motion") << true << false << false << true;
    QTest::newRow("motion before a read is the read's") << true << false << true << false;
    QTest::newRow("disarmed") << false << false << false << false;
    QTest::newRow("a warp is no motion") << true << true << false << false;
}

void PointerConnectionTest::reportsMotionWhileArmed()
{
    QFETCH(bool, armed);
    QFETCH(bool, warp);
    QFETCH(bool, readBefore);
    QFETCH(bool, reported);
    x.movePointer(100, 100);
    PointerConnection link;
    QVERIFY(link.canWatch());
    QVERIFY(link.arm());
    link.nativePos(); // as the poll reads after arming: the selection is in force
    link.takeEvents(false);
    if (!armed)
        disarm(link);
    if (warp)
        x.warpPointer(300, 200);
    else
        x.movePointer(300, 200);
    if (readBefore)
        QCOMPARE(logicalPos(link), QCursor::pos());
    QCOMPARE(moved(link, 500), reported);
    if (reported) {
        // Only while armed: later motion goes unreported.
        disarm(link);
        x.movePointer(100, 100);
        QVERIFY(!moved(link, 300));
    }
}

// A click changes the held button that the next read gives, without motion.
void PointerConnectionTest::reportsAClickWithoutMotion()
{
    x.movePointer(100, 100);
    PointerConnection link;
    QVERIFY(link.arm());
    link.nativePos();
    link.takeEvents(false);
    x.button(1, true);
    QVERIFY(moved(link, 500));
    x.button(1, false);
    QVERIFY(moved(link, 500));
    link.disarm();
}

void PointerConnectionTest::readAheadStandsUntilMotion_data()
{
    QTest::addColumn<bool>("moveAfter");
    QTest::addColumn<bool>("disarmFirst");
    // A warp reaches no watch: the early read is what the tick gets.
    QTest::newRow("no motion, a warp: the early read") << false << false;
    QTest::newRow("motion after it: read anew") << true << false;
    QTest::newRow("disarmed: dropped") << false << true;
}

// The early read stands for the tick's while the watch reports nothing
// after it; motion after it makes the tick read anew.
void PointerConnectionTest::readAheadStandsUntilMotion()
{
    QFETCH(bool, moveAfter);
    QFETCH(bool, disarmFirst);
    x.movePointer(100, 100);
    PointerConnection link;
    QVERIFY(link.arm());
    link.nativePos();
    link.takeEvents(false);
    link.readAhead();
    QTest::qWait(50); // the early reply arrives
    if (disarmFirst) {
        link.disarm();
        x.movePointer(250, 150);
        QCOMPARE(link.nativePos(), std::optional<QPoint>(QPoint(250, 150)));
        return;
    }
    if (moveAfter)
        x.movePointer(300, 200);
    else
        x.warpPointer(300, 200);
    QTest::qWait(50); // and the motion's event after it
    QCOMPARE(link.nativePos(), std::optional<QPoint>(moveAfter ? QPoint(300, 200) : QPoint(100, 100)));
    // What came before this read is in it.
    QVERIFY(!link.takeEvents(false));
    link.disarm();
}

// As frames read while an effect follows the pointer: motion asks, a later
// frame takes the reply, nothing waits for one, and a resting pointer costs
// no request.
void PointerConnectionTest::frameReadsNeverWait()
{
    x.movePointer(100, 100);
    PointerConnection link;
    QVERIFY(link.arm());
    link.nativePos(); // the selection is in force
    link.skipEvents();
    const int waited = link.waits();
    const auto frames = [&link](const QPoint &to) {
        std::optional<QPoint> last;
        for (int frame = 0; frame < 100 && last != to; ++frame) {
            QTest::qWait(10);
            if (const std::optional<QPoint> at = link.posWithoutWait())
                last = at;
        }
        return last;
    };
    QCOMPARE(link.posWithoutWait(), std::nullopt);
    QCOMPARE(link.readsAhead(), 0);
    x.movePointer(300, 200);
    QCOMPARE(frames(QPoint(300, 200)), std::optional<QPoint>(QPoint(300, 200)));
    QCOMPARE(link.readsAhead(), 1);
    // Two moves while frames go on: a read for each at most.
    x.movePointer(400, 250);
    QTest::qWait(10);
    link.posWithoutWait();
    x.movePointer(500, 300);
    QCOMPARE(frames(QPoint(500, 300)), std::optional<QPoint>(QPoint(500, 300)));
    QVERIFY(link.readsAhead() >= 2 && link.readsAhead() <= 3);
    const int reads = link.readsAhead();
    for (int frame = 0; frame < 5; ++frame) {
        QTest::qWait(10);
        QCOMPARE(link.posWithoutWait(), std::nullopt);
    }
    QCOMPARE(link.readsAhead(), reads);
    QCOMPARE(link.waits(), waited);
    link.disarm();
}

QTEST_MAIN(PointerConnectionTest)
#include "tst_pointerconnection.moc"
