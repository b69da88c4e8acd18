#include "XPointer.h"
#include "XSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

// The shake poll's own pointer reads must give exactly what QCursor::pos()
// gives, scaled or not, on one monitor or two. Each CMake variant sets the
// screens up and says what Qt must see: EXPECT_SCREENS, EXPECT_RATIO.
class XPointerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesQCursor_data();
    void matchesQCursor();
    void followsThePointer();
    void reportsMotionWhileArmed_data();
    void reportsMotionWhileArmed();

private:
    xsupport::XConnection x;
};

void XPointerTest::initTestCase()
{
    QVERIFY(x.ok());
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), qEnvironmentVariableIntValue("EXPECT_SCREENS"));
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(),
             qEnvironmentVariable("EXPECT_RATIO").toDouble());
}

void XPointerTest::matchesQCursor_data()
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

void XPointerTest::matchesQCursor()
{
    QFETCH(QPoint, native);
    x.movePointer(native.x(), native.y());
    XPointer pointer;
    const QPoint ours = pointer.pos();
    QCOMPARE(ours, QCursor::pos());
}

void XPointerTest::followsThePointer()
{
    XPointer pointer;
    x.movePointer(10, 10);
    const QPoint first = pointer.pos();
    x.movePointer(611, 411);
    QVERIFY(pointer.pos() != first);
    QCOMPARE(pointer.pos(), QCursor::pos());
}

// Motion already reported before the server saw the disarming still
// arrives; a read's round trip and the event loop let it pass.
static void disarm(XPointer &pointer)
{
    pointer.disarm();
    pointer.pos();
    QTest::qWait(50);
}

void XPointerTest::reportsMotionWhileArmed_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("warp");
    QTest::addColumn<bool>("readBefore"); // a read brings the event in with its reply
    QTest::addColumn<bool>("reported");
    QTest::newRow("motion") << true << false << false << true;
    QTest::newRow("motion before a read") << true << false << true << true;
    QTest::newRow("disarmed") << false << false << false << false;
    QTest::newRow("a warp is no motion") << true << true << false << false;
}

void XPointerTest::reportsMotionWhileArmed()
{
    QFETCH(bool, armed);
    QFETCH(bool, warp);
    QFETCH(bool, readBefore);
    QFETCH(bool, reported);
    x.movePointer(100, 100);
    XPointer pointer;
    QSignalSpy moved(&pointer, &MotionWatch::moved);
    QVERIFY(pointer.arm());
    pointer.pos(); // as the poll reads after arming: the selection is in force
    if (!armed)
        disarm(pointer);
    if (warp)
        x.warpPointer(300, 200);
    else
        x.movePointer(300, 200);
    if (readBefore)
        QCOMPARE(pointer.pos(), QCursor::pos());
    QCOMPARE(moved.wait(500), reported);
    if (reported) {
        // Only while armed: later motion goes unreported.
        disarm(pointer);
        moved.clear();
        x.movePointer(100, 100);
        QVERIFY(!moved.wait(300));
    }
}

QTEST_MAIN(XPointerTest)
#include "tst_xpointer.moc"
