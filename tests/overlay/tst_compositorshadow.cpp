#include "x11overlay/Compositor.h"
#include "settings/SettingsStore.h"
#include "tests/overlay/OverlayFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

using renderfixture::Overlay;

namespace {
constexpr QRgb kDesktop = 0xff2850a0;
const QPoint kPointer(400, 300);
constexpr int kBand = 40; // beyond any shadow's reach: offsets and radii of 15 px and less
const QRect kSquare(kPointer - QPoint(100, 100), QSize(200, 200));
const QRect kAround = kSquare.adjusted(-kBand, -kBand, kBand, kBand);

// The white rings of radius 90 after 15 ticks lie 60, 45 and 30 px from the
// drawing's centre (99, 99), with alphas 73, 110 and 146.
constexpr std::pair<int, int> kRings[] = {{60, 73}, {45, 110}, {30, 146}};

bool onRing(const QPoint &inSquare)
{
    const double d = std::hypot(inSquare.x() + 0.5 - 99, inSquare.y() + 0.5 - 99);
    for (const auto &[radius, alpha] : kRings)
        if (std::abs(d - radius) < 2.5)
            return true;
    return false;
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 4 && std::abs(qGreen(a) - qGreen(b)) <= 4
        && std::abs(qBlue(a) - qBlue(b)) <= 4;
}

QRgb whiteOver(int alpha)
{
    const auto mix = [alpha](int bottom) { return int(std::lround(255 * alpha / 255.0 + bottom * (1 - alpha / 255.0))); };
    return qRgb(mix(qRed(kDesktop)), mix(qGreen(kDesktop)), mix(qBlue(kDesktop)));
}
} // namespace

// The overlay under compositing managers that draw shadows: neither a dark
// box inside its square nor a shadow frame around it, only the desktop
// wherever the rings are not.
class CompositorShadowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void onlyTheRingsOverTheDesktop_data();
    void onlyTheRingsOverTheDesktop();

private:
    // Empty, or the first pixel around the pointer that is wrong.
    QString checkScreen();

    testsupport::TempConfig config;
    xsupport::XConnection x;
    QProcess compositor;
};

void CompositorShadowTest::initTestCase()
{
    settings::Store().write(settings::contrastOutline, false); // the lines alone, as these pixels are computed
    QVERIFY(x.ok());
    x.setRootBackground(kDesktop);
    settings::Store store;
    store.write(settings::maxRadius, 90);
    store.write(settings::sizeMultiplierPercent, 100);
    store.write(settings::colorMode, 0);
}

void CompositorShadowTest::cleanup()
{
    compositor.terminate();
    compositor.waitForFinished();
    QVERIFY(QTest::qWaitFor([this] { return !x.compositorRunning() && !::compositor::running(); }, 5000));
}

void CompositorShadowTest::onlyTheRingsOverTheDesktop_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("xcompmgr") << QStringList{"xcompmgr"};
    QTest::newRow("xcompmgr -c") << QStringList{"xcompmgr", "-c"};
    const QStringList picom{"picom", "--config", "/dev/null", "--backend", "xrender"};
    QTest::newRow("picom") << picom;
    QTest::newRow("picom -c") << picom + QStringList{"-c"};
}

QString CompositorShadowTest::checkScreen()
{
    QImage screen;
    const QPoint centre = kSquare.topLeft() - kAround.topLeft() + QPoint(99, 99);
    const auto ringsShown = [&] {
        screen = x.grab(kAround);
        for (const auto &[radius, alpha] : kRings)
            if (!near(screen.pixel(centre - QPoint(0, radius)), whiteOver(alpha)))
                return false;
        return true;
    };
    if (!QTest::qWaitFor(ringsShown, 5000))
        return QStringLiteral("no rings as blended over the desktop: %1 at the top of the outer one")
            .arg(screen.pixel(centre - QPoint(0, 60)), 8, 16);
    for (int y = 0; y < kAround.height(); ++y)
        for (int x = 0; x < kAround.width(); ++x) {
            const QPoint at(x, y);
            const QPoint inSquare = kAround.topLeft() + at - kSquare.topLeft();
            if (kSquare.contains(kAround.topLeft() + at) && onRing(inSquare))
                continue;
            if (screen.pixel(at) != kDesktop)
                return QStringLiteral("(%1,%2) from the pointer: %3")
                    .arg(at.x() + kAround.left() - kPointer.x())
                    .arg(at.y() + kAround.top() - kPointer.y())
                    .arg(screen.pixel(at), 8, 16);
        }
    return QString();
}

void CompositorShadowTest::onlyTheRingsOverTheDesktop()
{
    QFETCH(QStringList, command);
    const QString program = command.takeFirst();
    const auto startManager = [&] {
        compositor.start(program, command);
        return compositor.waitForStarted()
            && QTest::qWaitFor([this] { return x.compositorRunning() && ::compositor::running(); }, 5000);
    };
    QVERIFY(startManager());
    // Made as the program makes it, while the compositing manager runs: a
    // new window, hidden, that the first start moves.
    auto overlay = std::make_unique<Overlay>(animation::Rings, kPointer);
    QTimer *timer = overlay->widget.tickTimer();
    // The first animation, after the window was hidden a second one, and a
    // third under a compositing manager started anew, which has never seen
    // the window mapped.
    for (int run = 0; run < 3; ++run) {
        if (run == 2) {
            compositor.terminate();
            QVERIFY(compositor.waitForFinished());
            QVERIFY(startManager());
            // Qt hears of the new owner from the event loop, as the program does.
            QTest::qWait(200);
        }
        if (run > 0)
            overlay->widget.startAnimation(kPointer);
        timer->stop();
        overlay->tick(15);
        overlay->widget.update();
        QVERIFY(overlay->widget.translucent());
        const QString fault = checkScreen();
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("animation %1: %2").arg(run + 1).arg(fault)));
        for (int tick = 0; tick < 100 && overlay->widget.animating(); ++tick)
            overlay->tick();
        QVERIFY(!overlay->widget.animating());
        QVERIFY(x.waitForOverlay(false));
    }
}

QTEST_MAIN(CompositorShadowTest)
#include "tst_compositorshadow.moc"
