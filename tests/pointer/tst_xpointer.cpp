#include "XPointer.h"
#include "XSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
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

QTEST_MAIN(XPointerTest)
#include "tst_xpointer.moc"
