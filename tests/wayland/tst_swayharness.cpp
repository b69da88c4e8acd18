#include "tests/support/TestSupport.h"
#include "tests/wayland/Sway.h"

#include <QtTest>

using testsupport::scaledTimeout;

// The Wayland tests' own ground: two outputs, the second at scale 2, a
// pointer that moves where asked, clicks that reach the window under it and
// screenshots of each output.
class SwayHarnessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void clickReachesWindow_data();
    void clickReachesWindow();
    void screenshotInDevicePixels();

private:
    std::unique_ptr<wltest::Sway> sway;
    std::vector<std::unique_ptr<wltest::ClickLog>> windows;
};

void SwayHarnessTest::initTestCase()
{
    WLTEST_REQUIRE_SWAY();
    QString why;
    sway = wltest::startSway(wltest::twoOutputs(), &why);
    QVERIFY2(sway, qPrintable(why));
    QVERIFY2(wltest::openClickLogs(*sway, &windows, &why), qPrintable(why));
}

void SwayHarnessTest::clickReachesWindow_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QPoint>("local");
    QTest::newRow("first output") << 0 << QPoint(300, 200);
    QTest::newRow("second output, scale 2") << 1 << QPoint(100, 120);
}

void SwayHarnessTest::clickReachesWindow()
{
    QFETCH(int, output);
    QFETCH(QPoint, local);
    QVERIFY(sway->setCursor(sway->outputs()[output].logical.topLeft() + local));
    QVERIFY(sway->press());
    QVERIFY(sway->release());
    QPoint at;
    QVERIFY(windows[output]->waitClick(&at, scaledTimeout(5000)));
    QCOMPARE(at, local);
    windows[output]->forget();
}

void SwayHarnessTest::screenshotInDevicePixels()
{
    const QImage first = sway->screenshot(QStringLiteral("HEADLESS-1"));
    QCOMPARE(first.size(), QSize(800, 600));
    const QImage second = sway->screenshot(QStringLiteral("HEADLESS-2"));
    QCOMPARE(second.size(), QSize(640, 480));
    // The click logger's colour; the cursor is in the screenshot too.
    QCOMPARE(second.pixel(10, 10), qRgb(0x20, 0x40, 0x60));
    QCOMPARE(second.pixel(630, 470), qRgb(0x20, 0x40, 0x60));
    QPointF centroid;
    QRect box;
    QVERIFY(!wltest::changedPixels(second, sway->screenshot(QStringLiteral("HEADLESS-2")), second.rect(), &centroid,
                                   &box));
}

QTEST_GUILESS_MAIN(SwayHarnessTest)
#include "tst_swayharness.moc"
