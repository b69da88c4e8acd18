#include "overlay/Ringcast.h"
#include "settings/SettingsSnapshot.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"
#include "x11overlay/Compositor.h"
#include "x11overlay/X11Presenter.h"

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
    compositor::refuseShadow(widget->winId()); // found as the overlay is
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
    QTest::addColumn<int>("effect");
    QTest::addColumn<QSize>("size"); // of the window on a 1280 x 1024 screen
    const QByteArray smallest("[General]\nmaxRadius=10\nsizeMultiplierPercent=50\n");
    const QByteArray largest("[General]\nmaxRadius=500\nsizeMultiplierPercent=300\nanimationSpeed=20\n");
    // Rings: the effective radius, the line's half width, the outline and a
    // pixel of slack each way; particles: as far as the fastest flies.
    QTest::newRow("rings, smallest") << QPoint(640, 512) << smallest << int(animation::Rings) << QSize(20, 20);
    QTest::newRow("rings, default") << QPoint(640, 512) << QByteArray() << int(animation::Rings) << QSize(310, 310);
    QTest::newRow("rings, near the top-left corner")
        << QPoint(30, 40) << QByteArray() << int(animation::Rings) << QSize(185, 195);
    QTest::newRow("rings, largest: the screen") << QPoint(400, 300) << largest << int(animation::Rings)
                                                << QSize(1280, 1024);
    QTest::newRow("burst, smallest") << QPoint(640, 512) << smallest << int(animation::Burst) << QSize(274, 274);
    QTest::newRow("burst, default") << QPoint(640, 512) << QByteArray() << int(animation::Burst) << QSize(796, 796);
    QTest::newRow("fountain, default")
        << QPoint(640, 512) << QByteArray() << int(animation::Fountain) << QSize(0, 0);
}

void OverlayWindowTest::windowIsCentredOverrideRedirectAndHidesAgain()
{
    QFETCH(QPoint, point);
    QFETCH(QByteArray, ini);
    QFETCH(int, effect);
    QFETCH(QSize, size);
    if (ini.isEmpty())
        config.remove();
    else
        config.write(ini);
    Ringcast overlay(X11Presenter::factory());
    overlay.setLook(settings::read(settings::Store()).look);
    overlay.forceEffect(animation::EffectKind(effect));
    QVERIFY(!x.findOverlay());
    overlay.startAnimation(point);
    QTRY_VERIFY(x.findOverlay().has_value());
    const WindowInfo window = *x.findOverlay();
    QVERIFY(window.overrideRedirect);
    QVERIFY2(testsupport::centredOn(window.geometry, point, x.screenGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(window.geometry.x()).arg(window.geometry.y())
                            .arg(window.geometry.width()).arg(window.geometry.height())));
    if (!size.isEmpty())
        QCOMPARE(window.geometry.size(), size);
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
