#include "x11overlay/Compositor.h"
#include "settings/SettingsStore.h"
#include "tests/overlay/OverlayFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QCursor>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>

using renderfixture::Overlay;

namespace {
// Two monitors of 800 x 600 side by side on one 1600 x 600 screen.
const QStringList kMonitors{"--setmonitor", "left", "800/211x600/158+0+0", "none",
                            "--setmonitor", "right", "800/211x600/158+800+0", "none"};
constexpr QRgb kWhite = 0xffffffff;

// The desktop: an 8 px checkerboard in two colours that no ring uses.
QRgb desktopAt(const QPoint &at)
{
    return (at.x() / 8 + at.y() / 8) % 2 ? 0xff2850a0 : 0xff60a030;
}

QImage desktop()
{
    QImage image(1600, 600, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, desktopAt(QPoint(x, y)));
    return image;
}

// White at `alpha` laid over the desktop by a compositing manager.
QRgb whiteOver(int alpha, QRgb below)
{
    const auto mix = [alpha](int bottom) { return int(std::lround(255 * alpha / 255.0 + bottom * (1 - alpha / 255.0))); };
    return qRgb(mix(qRed(below)), mix(qGreen(below)), mix(qBlue(below)));
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 4 && std::abs(qGreen(a) - qGreen(b)) <= 4
        && std::abs(qBlue(a) - qBlue(b)) <= 4;
}

QString describe(const QImage &image, const QPoint &at)
{
    return QStringLiteral("(%1,%2) %3").arg(at.x()).arg(at.y()).arg(image.pixel(at), 8, 16, QLatin1Char('0'));
}

// The white rings of radius 90 after 15 ticks: 60, 45 and 30 px from the
// centre `c` of the drawing, alpha 73, 110 and 146, `scale` device pixels a
// logical one.
struct Rings {
    QPoint centre;
    int scale = 1;
    static constexpr std::pair<int, int> radiusAndAlpha[3] = {{60, 73}, {45, 110}, {30, 146}};

    QPoint top(int radius) const { return centre - QPoint(0, radius * scale); }
    bool onRing(const QPoint &at) const
    {
        const double d = std::hypot(at.x() + 0.5 - centre.x(), at.y() + 0.5 - centre.y());
        for (const auto &[radius, alpha] : radiusAndAlpha)
            if (std::abs(d - radius * scale) < 2.5 * scale)
                return true;
        return false;
    }
};
} // namespace

// The overlay on screen with and without a compositing manager, over a known
// desktop: without one the window is shaped to its opaque pixels, so the
// desktop shows everywhere else in its 200 x 200 area.
class ShapeScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void whiteRingsOnWhiteShowDark_data();
    void whiteRingsOnWhiteShowDark();
    void ringsOverTheDesktop_data();
    void ringsOverTheDesktop();
    void followsCompositorStartingAndStopping();
    void followsCompositorMidAnimation();
    void emptyFrameLeavesOnlyTheDesktop();
    void scaledByTwo_data();
    void scaledByTwo();

private:
    void startCompositor();
    void stopCompositor();
    // Waits for the rings in `area` of the screen as blended or shaped;
    // an empty string, or what was wrong.
    QString checkRings(const QRect &area, const Rings &rings, bool blended);

    testsupport::TempConfig config;
    xsupport::XConnection x;
    QProcess compositor;
};

void ShapeScreenTest::initTestCase()
{
    settings::Store().write(settings::contrastOutline, false); // the lines alone, as these pixels are computed
    QVERIFY(x.ok());
    QCOMPARE(QProcess::execute(QStringLiteral("xrandr"), kMonitors), 0);
    x.setRootBackground(desktop());
    settings::Store store;
    store.write(settings::maxRadius, 90);
    store.write(settings::sizeMultiplierPercent, 100);
    store.write(settings::colorMode, 0);
    QVERIFY(!x.compositorRunning());
}

void ShapeScreenTest::cleanup()
{
    stopCompositor();
}

void ShapeScreenTest::startCompositor()
{
    compositor.start(QStringLiteral("xcompmgr"), QStringList());
    QVERIFY(compositor.waitForStarted());
    // The overlay learns of the owner from Qt, which hears of it a moment later.
    QVERIFY(QTest::qWaitFor([this] { return x.compositorRunning() && ::compositor::running(); }, 5000));
}

void ShapeScreenTest::stopCompositor()
{
    if (compositor.state() == QProcess::NotRunning)
        return;
    compositor.terminate();
    compositor.waitForFinished();
    QVERIFY(QTest::qWaitFor([this] { return !x.compositorRunning() && !::compositor::running(); }, 5000));
}

QString ShapeScreenTest::checkRings(const QRect &area, const Rings &rings, bool blended)
{
    QImage screen;
    const auto expected = [&](int radius, int alpha) {
        const QPoint top = rings.top(radius);
        return blended ? whiteOver(alpha, desktopAt(area.topLeft() + top)) : kWhite;
    };
    const auto ringsShown = [&] {
        screen = x.grab(area);
        for (const auto &[radius, alpha] : Rings::radiusAndAlpha)
            if (!near(screen.pixel(rings.top(radius)), expected(radius, alpha)))
                return false;
        return true;
    };
    if (!QTest::qWaitFor(ringsShown, 5000))
        return QStringLiteral("no rings: ") + describe(screen, rings.top(60));
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QPoint at(x, y);
            const QRgb pixel = screen.pixel(at);
            const QRgb below = desktopAt(area.topLeft() + at);
            // Shaped: nothing but the desktop and opaque white, so no dark rim.
            const bool allowed = rings.onRing(at) ? blended || pixel == kWhite || pixel == below : pixel == below;
            if (!allowed)
                return describe(screen, at) + QStringLiteral(" over ") + QString::number(below, 16);
        }
    return QString();
}

void ShapeScreenTest::whiteRingsOnWhiteShowDark_data()
{
    QTest::addColumn<bool>("withCompositor");
    QTest::newRow("no compositor") << false;
    QTest::newRow("xcompmgr") << true;
}

// White rings on a white desktop keep a dark second tone along each line.
void ShapeScreenTest::whiteRingsOnWhiteShowDark()
{
    QFETCH(bool, withCompositor);
    QImage white(1600, 600, QImage::Format_RGB32);
    white.fill(Qt::white);
    x.setRootBackground(white);
    settings::Store().write(settings::contrastOutline, true);
    auto restore = qScopeGuard([this] {
        settings::Store().write(settings::contrastOutline, false);
        x.setRootBackground(desktop());
    });
    if (withCompositor)
        startCompositor();
    const QPoint pointer(400, 300);
    Overlay overlay(animation::Rings, pointer);
    QCOMPARE(overlay.widget.translucent(), withCompositor);
    overlay.widget.tickTimer()->stop();
    overlay.tick(15); // rings at 60, 45 and 30 px
    overlay.widget.update();
    const QRect area(pointer - QPoint(100, 100), QSize(200, 200));
    const auto darkAlong = [&](const QImage &screen, int radius) {
        for (int y = 99 - radius - 4; y <= 99 - radius + 4; ++y)
            if (qGray(screen.pixel(99, y)) < 200)
                return true;
        return false;
    };
    QImage screen;
    QVERIFY(QTest::qWaitFor(
        [&] {
            screen = x.grab(area);
            return darkAlong(screen, 60) && darkAlong(screen, 45) && darkAlong(screen, 30);
        },
        5000));
    QCOMPARE(screen.pixel(99, 99), kWhite); // the desktop within the rings
}

void ShapeScreenTest::ringsOverTheDesktop_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<bool>("withCompositor");
    QTest::newRow("no compositor") << QPoint(400, 300) << false;
    QTest::newRow("xcompmgr") << QPoint(400, 300) << true;
    QTest::newRow("second monitor") << QPoint(1210, 290) << false;
    QTest::newRow("second monitor, xcompmgr") << QPoint(1210, 290) << true;
    QTest::newRow("across the monitor edge") << QPoint(805, 300) << false;
}

void ShapeScreenTest::ringsOverTheDesktop()
{
    QFETCH(QPoint, pointer);
    QFETCH(bool, withCompositor);
    if (withCompositor)
        startCompositor();
    x.movePointer(pointer.x(), pointer.y());
    Overlay overlay(animation::Rings, QCursor::pos());
    QCOMPARE(overlay.widget.translucent(), withCompositor);
    overlay.widget.tickTimer()->stop();
    overlay.tick(15);
    QVERIFY(x.waitForOverlay(true));
    const QRect area(pointer - QPoint(100, 100), QSize(200, 200));
    QVERIFY(testsupport::centredOn(x.findOverlay()->geometry, pointer, x.screenGeometry()));
    const QString fault = checkRings(area, Rings{QPoint(99, 99)}, withCompositor);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void ShapeScreenTest::followsCompositorStartingAndStopping()
{
    const QPoint pointer(400, 300);
    const QRect area(pointer - QPoint(100, 100), QSize(200, 200));
    Overlay overlay(animation::Rings, pointer);
    for (const bool withCompositor : {false, true, false}) {
        if (withCompositor)
            startCompositor();
        else
            stopCompositor();
        overlay.widget.startAnimation(pointer);
        overlay.widget.tickTimer()->stop();
        overlay.tick(15);
        QCOMPARE(overlay.widget.translucent(), withCompositor);
        const QString fault = checkRings(area, Rings{QPoint(99, 99)}, withCompositor);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

void ShapeScreenTest::followsCompositorMidAnimation()
{
    const QPoint pointer(400, 300);
    const QRect area(pointer - QPoint(100, 100), QSize(200, 200));
    startCompositor();
    Overlay overlay(animation::Rings, pointer);
    overlay.widget.tickTimer()->stop();
    overlay.tick(15);
    QString fault = checkRings(area, Rings{QPoint(99, 99)}, true);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The same frame, painted again after each change: no black square once
    // the compositing manager has gone, blended again once one is back.
    for (const bool withCompositor : {false, true}) {
        if (withCompositor)
            startCompositor();
        else
            stopCompositor();
        // Qt's repaint now: Qt leaves the exposures of a window showing our
        // own frames to us, and takes an update() as asked for already.
        overlay.widget.repaint();
        QVERIFY(QTest::qWaitFor([&] { return overlay.widget.translucent() == withCompositor; }, 5000));
        fault = checkRings(area, Rings{QPoint(99, 99)}, withCompositor);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    QVERIFY(overlay.widget.animating());
}

void ShapeScreenTest::emptyFrameLeavesOnlyTheDesktop()
{
    // A countdown of 180 ticks, past the last particle's death by tick 94.
    settings::Store().write(settings::animationSpeed, 1);
    settings::Store().write(settings::sizeMultiplierPercent, 200);
    auto restore = qScopeGuard([] {
        settings::Store().write(settings::animationSpeed, 2);
        settings::Store().write(settings::sizeMultiplierPercent, 100);
    });
    const QPoint pointer(400, 300);
    const QRect area(pointer - QPoint(100, 100), QSize(200, 200));
    Overlay overlay(animation::Burst, pointer);
    overlay.widget.tickTimer()->stop();
    const auto onlyDesktop = [&] {
        const QImage screen = x.grab(area);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if (screen.pixel(x, y) != desktopAt(area.topLeft() + QPoint(x, y)))
                    return false;
        return true;
    };
    overlay.tick(10);
    overlay.widget.update();
    QVERIFY(QTest::qWaitFor([&] { return !onlyDesktop(); }, 5000));
    overlay.tick(100);
    QVERIFY(overlay.widget.particleList().empty() && overlay.widget.animating());
    QVERIFY(QTest::qWaitFor(onlyDesktop, 5000));
    QVERIFY(x.findOverlay().has_value());
}

void ShapeScreenTest::scaledByTwo_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::newRow("first monitor") << QPoint(400, 300);
    QTest::newRow("second monitor") << QPoint(1200, 300);
    QTest::newRow("across the monitor edge") << QPoint(810, 300);
}

void ShapeScreenTest::scaledByTwo()
{
    QFETCH(QPoint, pointer);
    x.movePointer(pointer.x(), pointer.y());
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(SHAPEPROBE), {QString::number(animation::Rings), QStringLiteral("15")});
    auto stop = qScopeGuard([&probe] {
        probe.kill();
        probe.waitForFinished();
    });
    QByteArray log;
    QVERIFY(QTest::qWaitFor(
        [&] {
            probe.waitForReadyRead(50);
            log += probe.readAll();
            return log.contains("Frozen");
        },
        10000));
    // Logged in Qt's logical pixels, half the X server's.
    const QByteArray started = QStringLiteral("Animation started at position: QPoint(%1,%2) effect: 0")
                                   .arg(pointer.x() / 2)
                                   .arg(pointer.y() / 2)
                                   .toUtf8();
    QVERIFY2(log.contains(started), log.constData());
    QVERIFY2(log.contains("device pixel ratio: 2"), log.constData());
    // The X window is centred on the X pointer; the screen around it is looked at.
    const QRect area(pointer - QPoint(200, 200), QSize(400, 400));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto overlay = x.findOverlay();
            return overlay && testsupport::centredOn(overlay->geometry, pointer, x.screenGeometry());
        },
        5000));
    // Drawn at device resolution: the 3 px pen is 3 X pixels wide, not 6.
    const Rings rings{QPoint(198, 198), 2};
    const QString fault = checkRings(area, rings, false);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const QImage screen = x.grab(area);
    for (const auto &[radius, alpha] : Rings::radiusAndAlpha) {
        int width = 0;
        for (int y = rings.top(radius).y() - 6; y <= rings.top(radius).y() + 6; ++y)
            width += screen.pixel(198, y) == kWhite;
        QVERIFY2(width >= 2 && width <= 4, qPrintable(QString::number(width)));
    }
}

QTEST_MAIN(ShapeScreenTest)
#include "tst_shapescreen.moc"
