#include "x11overlay/Compositor.h"
#include "settings/SettingsStore.h"
#include "tests/overlay/OverlayFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

using renderfixture::Overlay;

namespace {
constexpr QRgb kDesktop = 0xff2850a0;
const QPoint kPointer(400, 300);
const QRect kArea(300, 200, 200, 200); // the screen around the pointer that the tests look at

// `colour` laid over the desktop, as the compositing manager shows it.
QRgb overDesktop(const QColor &colour)
{
    const double a = colour.alphaF();
    const auto mix = [a](int top, int bottom) { return int(std::lround(top * a + bottom * (1 - a))); };
    return qRgb(mix(colour.red(), qRed(kDesktop)), mix(colour.green(), qGreen(kDesktop)),
                mix(colour.blue(), qBlue(kDesktop)));
}

bool near(QRgb a, QRgb b, int tolerance = 4)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
} // namespace

// The overlay as the user sees it: a translucent window over a known desktop
// under a compositing manager, read back from the screen.
class OverlayScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void ringsOverTheDesktop();
    void discsOverTheDesktop();
    void largeRingsShowWhole();
    void ringsFollowThePointer();

private:
    // The overlay frozen after `ticks`, until the screen shows `ready`.
    bool showFrozen(Overlay &overlay, int ticks, const std::function<bool(const QImage &)> &ready);

    testsupport::TempConfig config;
    xsupport::XConnection x;
    QProcess compositor;
    QImage screen;
};

void OverlayScreenTest::initTestCase()
{
    QVERIFY(x.ok());
    x.setRootBackground(kDesktop);
    compositor.start(QStringLiteral("xcompmgr"), QStringList());
    QVERIFY(compositor.waitForStarted());
    // The overlay learns of the owner from Qt, which hears of it a moment later.
    QVERIFY(QTest::qWaitFor([this] { return x.compositorRunning() && ::compositor::running(); }, 5000));
    settings::Store store;
    store.write(settings::maxRadius, 90);
    store.write(settings::sizeMultiplierPercent, 100);
    store.write(settings::colorMode, 0);
    store.write(settings::contrastOutline, false); // the lines alone, as these pixels are computed
}

void OverlayScreenTest::cleanupTestCase()
{
    compositor.terminate();
    compositor.waitForFinished();
}

bool OverlayScreenTest::showFrozen(Overlay &overlay, int ticks,
                                   const std::function<bool(const QImage &)> &ready)
{
    // Stop the overlay's own timer: the ticks below alone move the state.
    overlay.widget.tickTimer()->stop();
    overlay.tick(ticks);
    overlay.widget.update();
    return QTest::qWaitFor(
        [&] {
            screen = x.grab(kArea);
            return ready(screen);
        },
        5000);
}

void OverlayScreenTest::ringsOverTheDesktop()
{
    Overlay overlay(animation::Rings, kPointer);
    QVERIFY(x.waitForOverlay(true));
    QVERIFY(testsupport::centredOn(x.findOverlay()->geometry, kPointer, x.screenGeometry()));
    // Radius 90, spacing 15: after 15 ticks of 2 px the white rings lie at
    // 60, 45 and 30 px from (99, 99), a third, a half and two thirds closed.
    const QList<std::pair<int, int>> rings{{60, int(220 / 3.0)}, {45, 110}, {30, int(220 * 2 / 3.0)}};
    const auto ringsShown = [&rings](const QImage &image) {
        for (const auto &[radius, alpha] : rings)
            if (!near(image.pixel(99, 99 - radius), overDesktop(QColor(255, 255, 255, alpha))))
                return false;
        return true;
    };
    QVERIFY2(showFrozen(overlay, 15, ringsShown), qPrintable(QString::number(screen.pixel(99, 39), 16)));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const double d = std::hypot(x + 0.5 - 99, y + 0.5 - 99);
            if (std::abs(d - 60) < 2.5 || std::abs(d - 45) < 2.5 || std::abs(d - 30) < 2.5)
                continue;
            QVERIFY2(screen.pixel(x, y) == kDesktop,
                     qPrintable(QStringLiteral("(%1,%2) %3").arg(x).arg(y).arg(screen.pixel(x, y), 0, 16)));
        }
}

void OverlayScreenTest::discsOverTheDesktop()
{
    Overlay overlay(animation::Burst, kPointer);
    QVERIFY(x.waitForOverlay(true));
    // The particles where the screenshot of kArea has them.
    std::vector<animation::Particle> particles;
    const QPointF shift(overlay.widget.pos() - kArea.topLeft());
    const auto seen = [&] {
        particles = overlay.widget.particleList();
        for (animation::Particle &p : particles)
            p.position += shift;
    };
    // Ten ticks in, every particle still has more than half a second left.
    const auto centresShown = [&particles, &seen](const QImage &image) {
        seen();
        for (const animation::Particle &p : particles) {
            if (!QRectF(0, 0, 200, 200).contains(p.position))
                continue;
            const QRgb pixel = image.pixel(int(p.position.x()), int(p.position.y()));
            if (pixel == kDesktop)
                return false;
        }
        return true;
    };
    QVERIFY(showFrozen(overlay, 10, centresShown));
    int desktop = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const QPointF at(x + 0.5, y + 0.5);
            const bool nearShape = std::any_of(particles.begin(), particles.end(), [&at](const auto &p) {
                return QLineF(at, p.position).length() < 4;
            });
            if (nearShape)
                continue;
            QCOMPARE(screen.pixel(x, y), kDesktop);
            ++desktop;
        }
    QVERIFY(desktop > 30000); // most of the area shows the desktop
    // A disc alone with more than a second left covers its pixel with its own colour.
    int opaque = 0;
    for (const animation::Particle &p : particles) {
        const QPoint at = p.position.toPoint();
        if (p.life <= 1.0 || !QRect(0, 0, 200, 200).contains(at))
            continue;
        if (std::count_if(particles.begin(), particles.end(), [&p](const auto &o) {
                return QLineF(p.position, o.position).length() < 6;
            }) > 1)
            continue;
        const QRgb pixel = screen.pixel(int(p.position.x()), int(p.position.y()));
        QVERIFY2(near(pixel, p.color.rgb()),
                 qPrintable(QString::number(pixel, 16) + " " + QString::number(p.color.rgb(), 16)));
        ++opaque;
    }
    QVERIFY(opaque > 0);
}

// An effective radius of 300: the rings show where a 200 px box would
// have cut them, all the way round.
void OverlayScreenTest::largeRingsShowWhole()
{
    settings::Store().write(settings::maxRadius, 300);
    auto restore = qScopeGuard([] { settings::Store().write(settings::maxRadius, 90); });
    Overlay overlay(animation::Rings, kPointer);
    QVERIFY(x.waitForOverlay(true));
    overlay.widget.tickTimer()->stop();
    overlay.tick(60); // the outer ring at 180 px, 0.4 of the way in
    overlay.widget.update();
    const QRect around(kPointer - QPoint(300, 300), QSize(600, 600));
    const QPoint centre = kPointer - QPoint(1, 1) - around.topLeft();
    // Straight up, down, left and right of the pointer, on the outer ring.
    const QList<QPoint> onRing{centre + QPoint(0, -180), centre + QPoint(0, 180), centre + QPoint(-180, 0),
                               centre + QPoint(180, 0)};
    QVERIFY(QTest::qWaitFor(
        [&] {
            screen = x.grab(around);
            return std::all_of(onRing.begin(), onRing.end(),
                               [this](const QPoint &at) { return screen.pixel(at) != kDesktop; });
        },
        5000));
    QCOMPARE(screen.pixel(centre + QPoint(0, -190)), kDesktop);
}

// The pointer moved 600 px during an effect: the rings are drawn about the
// new place, nothing stays at the old, and a frame reads the pointer only
// when it moved.
void OverlayScreenTest::ringsFollowThePointer()
{
    x.movePointer(kPointer.x(), kPointer.y());
    Overlay overlay(animation::Rings, kPointer);
    QVERIFY(x.waitForOverlay(true));
    overlay.widget.tickTimer()->stop();
    const auto &presenter = dynamic_cast<const X11Presenter &>(overlay.widget.shownBy());
    const auto settle = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            QTest::qWait(5); // the server's events reach the connection
            overlay.tick();
        }
    };
    settle(5);
    QCOMPARE(presenter.pointerReads(), 0); // a resting pointer: no request
    // Six steps of 100 px, one a frame: a frame that finds motion asks where
    // the pointer is and a later one takes the answer, none waits for it.
    const QPoint moved = kPointer + QPoint(600, 0);
    for (int step = 1; step <= 6; ++step) {
        x.movePointer(kPointer.x() + 100 * step, kPointer.y());
        settle(1);
    }
    int ticks = 0;
    for (; ticks < 50 && overlay.widget.pos() + overlay.widget.windowPointer() != moved; ++ticks)
        settle(1);
    QCOMPARE(overlay.widget.pos() + overlay.widget.windowPointer(), moved);
    QVERIFY(overlay.widget.animating());
    QVERIFY(overlay.widget.radius() < 90); // the same animation, not restarted
    const int reads = presenter.pointerReads();
    QVERIFY(reads >= 1 && reads <= 6); // one a move at most
    QCOMPARE(presenter.pointerWaits(), 0);
    settle(5);
    QCOMPARE(presenter.pointerReads(), reads);
    overlay.widget.update();
    const QRect before(kPointer - QPoint(100, 100), QSize(200, 200));
    const QRect after(moved - QPoint(100, 100), QSize(200, 200));
    const auto onlyDesktop = [](const QImage &image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != kDesktop)
                    return false;
        return true;
    };
    QVERIFY(QTest::qWaitFor([&] { return !onlyDesktop(x.grab(after)) && onlyDesktop(x.grab(before)); }, 5000));
}

QTEST_MAIN(OverlayScreenTest)
#include "tst_overlayscreen.moc"
