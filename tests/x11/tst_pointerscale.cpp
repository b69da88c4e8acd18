/*
 * Checks nativeToLogical against a table of screens, pointer positions and expected results; Qt
 * Test runs the test slot once for each row. The expected values take the distance from the
 * screen's native corner, divide it by that screen's ratio, round, and add the corner back.
 */
#include "x11/ScreenScale.h"

#include <QtTest>

Q_DECLARE_METATYPE(QVector<ScreenScale>)

// X pixels to the logical coordinates the overlay is moved in.
class PointerScaleTest : public QObject {
    Q_OBJECT

private slots:
    void nativeToLogical_data();
    void nativeToLogical();
};

void PointerScaleTest::nativeToLogical_data()
{
    QTest::addColumn<QVector<ScreenScale>>("screens");
    QTest::addColumn<QPoint>("native");
    QTest::addColumn<QPoint>("logical");

    const QVector<ScreenScale> plain{{QRect(0, 0, 1280, 1024), 1.0}};
    const QVector<ScreenScale> doubled{{QRect(0, 0, 1280, 1024), 2.0}};
    // Primary on the right, a second screen at native x 0..1279.
    const QVector<ScreenScale> pair{{QRect(1280, 0, 1920, 1080), 2.0}, {QRect(0, 0, 1280, 1024), 1.5}};

    QTest::newRow("unscaled") << plain << QPoint(400, 300) << QPoint(400, 300);
    QTest::newRow("scale 2") << doubled << QPoint(400, 300) << QPoint(200, 150);
    // 401 / 2 is 200.5 and 301 / 2 is 150.5; both halves go up.
    QTest::newRow("scale 2, odd pixel rounds") << doubled << QPoint(401, 301) << QPoint(201, 151);
    QTest::newRow("scale 2, far corner") << doubled << QPoint(1279, 1023) << QPoint(640, 512);
    QTest::newRow("primary keeps its corner") << pair << QPoint(1280 + 400, 300) << QPoint(1280 + 200, 150);
    QTest::newRow("second screen, its own ratio") << pair << QPoint(300, 600) << QPoint(200, 400);
    // No screen holds the point, so the first in the list serves: (-10 - 1280) / 2 is -645 from
    // its corner at 1280, and 2000 / 2 is 1000.
    QTest::newRow("off every screen: primary") << pair << QPoint(-10, 2000) << QPoint(1280 - 645, 1000);
    QTest::newRow("no screens: unchanged") << QVector<ScreenScale>() << QPoint(7, 9) << QPoint(7, 9);
}

void PointerScaleTest::nativeToLogical()
{
    QFETCH(QVector<ScreenScale>, screens);
    QFETCH(QPoint, native);
    QFETCH(QPoint, logical);
    // Without the leading :: the slot of the same name would hide the tested function.
    QCOMPARE(::nativeToLogical(native, screens), logical);
}

QTEST_APPLESS_MAIN(PointerScaleTest)
#include "tst_pointerscale.moc"
