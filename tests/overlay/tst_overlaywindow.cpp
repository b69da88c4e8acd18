#include "overlay/Ringcast.h"
#include "x11overlay/X11Presenter.h"
#include "settings/SettingsSnapshot.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <memory>

using xsupport::WindowInfo;
using xsupport::XConnection;

namespace {

// A stand-in for the overlay that lacks only the input-transparent window
// flag, to show that a swallowed click would be seen.
std::unique_ptr<QWidget> makeOpaqueToInputOverlay(const QPoint &centre)
{
    auto widget = std::make_unique<QWidget>();
    widget->setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint
                           | Qt::WindowStaysOnTopHint);
    widget->setAttribute(Qt::WA_TranslucentBackground);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFixedSize(200, 200);
    widget->move(centre - QPoint(100, 100));
    widget->show();
    return widget;
}

int stackIndex(const XConnection &x, unsigned long window)
{
    const QList<WindowInfo> windows = x.topLevelWindows(); // bottom to top
    for (int i = 0; i < windows.size(); ++i)
        if (windows[i].id == window)
            return i;
    return -1;
}

} // namespace

// The overlay's real X window on a private Xvfb.
class OverlayWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windowIsCentredOverrideRedirectAndHidesAgain_data();
    void windowIsCentredOverrideRedirectAndHidesAgain();
    void clickAtPointerReachesWindowBelow_data();
    void clickAtPointerReachesWindowBelow();

private:
    testsupport::TempConfig config;
    XConnection x;
};

void OverlayWindowTest::initTestCase()
{
    QVERIFY(x.ok());
}

void OverlayWindowTest::windowIsCentredOverrideRedirectAndHidesAgain_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("screen middle") << QPoint(640, 512) << QByteArray();
    QTest::newRow("near the top-left corner") << QPoint(30, 40) << QByteArray();
    QTest::newRow("largest radius and size")
        << QPoint(400, 300)
        << QByteArray("[General]\nmaxRadius=500\nsizeMultiplierPercent=300\nanimationSpeed=20\n");
}

void OverlayWindowTest::windowIsCentredOverrideRedirectAndHidesAgain()
{
    QFETCH(QPoint, point);
    QFETCH(QByteArray, ini);
    if (ini.isEmpty())
        config.remove();
    else
        config.write(ini);
    Ringcast overlay(X11Presenter::factory());
    overlay.setLook(settings::read(settings::Store()).look);
    QVERIFY(!x.findOverlay());
    overlay.startAnimation(point);
    QTRY_VERIFY(x.findOverlay().has_value());
    const WindowInfo window = *x.findOverlay();
    QVERIFY(window.overrideRedirect);
    QCOMPARE(window.geometry, QRect(point - QPoint(100, 100), QSize(200, 200)));
    // Driven by the real 16 ms timer; every row ends within two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!x.findOverlay().has_value(), 10000);
    QVERIFY(!overlay.animating());
}

void OverlayWindowTest::clickAtPointerReachesWindowBelow_data()
{
    QTest::addColumn<bool>("transparentForInput");
    QTest::newRow("overlay") << true;
    QTest::newRow("control without the input-transparent flag") << false;
}

void OverlayWindowTest::clickAtPointerReachesWindowBelow()
{
    QFETCH(bool, transparentForInput);
    config.remove();
    const QPoint centre(500, 400);
    const unsigned long below = x.createWindow(QRect(centre - QPoint(200, 200), QSize(400, 400)));
    auto cleanup = qScopeGuard([&] { x.destroyWindow(below); });

    // The window below does get clicks that miss the overlay.
    x.click(centre.x() + 150, centre.y() + 150);
    QVERIFY(x.takeButtonPress(below));

    Ringcast overlay(X11Presenter::factory());
    std::unique_ptr<QWidget> control;
    if (transparentForInput)
        overlay.startAnimation(centre);
    else
        control = makeOpaqueToInputOverlay(centre);
    QTRY_VERIFY(x.findOverlay().has_value());
    const unsigned long shown = x.findOverlay()->id;
    QVERIFY(stackIndex(x, shown) > stackIndex(x, below));

    x.click(centre.x(), centre.y());
    QCOMPARE(x.pointer(), centre);
    // No Qt event ran since the overlay was found, so it was still shown.
    QVERIFY(x.findOverlay().has_value());
    QCOMPARE(x.takeButtonPress(below), transparentForInput);
}

QTEST_MAIN(OverlayWindowTest)
#include "tst_overlaywindow.moc"
