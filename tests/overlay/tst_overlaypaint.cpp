#include "overlay/EffectPaint.h"
#include "settings/SettingsSnapshot.h"
#include "settings/SettingsStore.h"
#include "tests/overlay/OverlayFixture.h"
#include "tests/overlay/ShapedOracle.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

using renderfixture::Overlay;

namespace {

// Premultiplied ARGB as doubles, for composing what a pixel should hold.
struct Premul {
    double a = 0, r = 0, g = 0, b = 0;

    void over(const QColor &c)
    {
        const double sa = c.alpha(), k = 1 - sa / 255;
        a = sa + a * k;
        r = c.red() * sa / 255 + r * k;
        g = c.green() * sa / 255 + g * k;
        b = c.blue() * sa / 255 + b * k;
    }
};

bool near(QRgb pixel, const Premul &want, double tolerance)
{
    return std::abs(qAlpha(pixel) - want.a) <= tolerance && std::abs(qRed(pixel) - want.r) <= tolerance
        && std::abs(qGreen(pixel) - want.g) <= tolerance && std::abs(qBlue(pixel) - want.b) <= tolerance;
}

QString describe(QRgb pixel)
{
    return QStringLiteral("argb(%1,%2,%3,%4)")
        .arg(qAlpha(pixel)).arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

QString describe(const Premul &p)
{
    return QStringLiteral("argb(%1,%2,%3,%4)").arg(p.a).arg(p.r).arg(p.g).arg(p.b);
}

bool transparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0)
                return false;
    return true;
}

// The rings' centre in the overlay's window: one pixel up and left of the
// pointer. Each test sets it from its overlay.
QPoint ringCentre(99, 99);

// Distance from the ring centre to the middle of pixel (x, y).
double ringDistance(int x, int y)
{
    return std::hypot(x + 0.5 - ringCentre.x(), y + 0.5 - ringCentre.y());
}

enum Style { White, Red, Rainbow };

struct Ring {
    int index;
    int radius;
    double progress;
};

QColor outlineOf(Style style, const Ring &ring)
{
    const double p = ring.progress;
    if (style == White)
        return QColor(255, 255, 255, int(220 * p));
    if (style == Red)
        return QColor(0, 0, 0, int(200 * p));
    return QColor::fromHsv(int(std::fmod(60.0 * ring.index + 1.2 * ring.radius, 360.0)), 220, 255,
                           int(230 * p));
}

// The red glow's alpha at relative distance t from its centre.
int glowAlpha(const Ring &ring, double t)
{
    const double inner = int(255 * ring.progress), middle = int(60 * ring.progress);
    if (t >= 1)
        return 0;
    return int(t < 0.7 ? inner + (middle - inner) * t / 0.7 : middle * (1 - t) / 0.3);
}

// What pixel (x, y) should hold: the glows under it, then the outline of
// `onRing` if the pixel lies on that ring's line.
Premul expectedAt(Style style, const QList<Ring> &rings, int x, int y, int onRing)
{
    Premul want;
    const double d = ringDistance(x, y);
    for (const Ring &ring : rings) {
        if (style == Red)
            want.over(QColor(255, 0, 0, glowAlpha(ring, d / ring.radius)));
        if (ring.index == onRing)
            want.over(outlineOf(style, ring));
    }
    return want;
}

} // namespace

Q_DECLARE_METATYPE(Ring)

// Drawing of the overlay, pixel by pixel, in its own transparent image.
class OverlayPaintTest : public QObject {
    Q_OBJECT

private slots:
    void nothingWhileIdle();
    void emptyCountdownPaintsNothing_data();
    void emptyCountdownPaintsNothing();
    void framesSeenEmptyPaintNothing_data();
    void framesSeenEmptyPaintNothing();
    void rings_data();
    void rings();
    void redGlowFadesOutward();
    void discAndStarShapes();
    void particleAlphaFollowsLife_data();
    void particleAlphaFollowsLife();
    void colorModeLeavesParticlesAlone_data();
    void colorModeLeavesParticlesAlone();
    void paintingNeedsNoWidget_data();
    void paintingNeedsNoWidget();

private:
    void writeSettings(int maxRadius, int sizePercent, int speed, int colorMode);

    testsupport::TempConfig config;
};

// Through the store itself, so that the process's cached copy of the file
// never lags behind a rewrite.
void OverlayPaintTest::writeSettings(int maxRadius, int sizePercent, int speed, int colorMode)
{
    settings::Store store;
    store.write(settings::maxRadius, maxRadius);
    store.write(settings::sizeMultiplierPercent, sizePercent);
    store.write(settings::animationSpeed, speed);
    store.write(settings::colorMode, colorMode);
    store.write(settings::contrastOutline, false); // the lines alone, as these pixels are computed
    QVERIFY(store.commit());
}

void OverlayPaintTest::nothingWhileIdle()
{
    writeSettings(90, 100, 30, 0);
    Ringcast fresh(X11Presenter::factory());
    fresh.setLook(settings::read(settings::Store()).look);
    QImage image(fresh.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    fresh.render(&image);
    QVERIFY(transparent(image));

    Overlay finished(animation::Rings);
    finished.tick(3); // 90 at 30 a tick ends on the third
    QVERIFY(!finished.widget.animating());
    QVERIFY(transparent(finished.paint()));
}

void OverlayPaintTest::emptyCountdownPaintsNothing_data()
{
    QTest::addColumn<int>("effect");
    QTest::newRow("burst") << int(animation::Burst);
    QTest::newRow("fountain") << int(animation::Fountain);
}

void OverlayPaintTest::emptyCountdownPaintsNothing()
{
    QFETCH(int, effect);
    writeSettings(500, 300, 2, 0); // a 750-tick countdown outlives every particle
    Overlay overlay(effect);
    while (!overlay.widget.particleList().empty())
        overlay.tick();
    QVERIFY(overlay.widget.animating());
    QVERIFY(overlay.widget.radius() > 0);
    QVERIFY(transparent(overlay.paint()));
}

void OverlayPaintTest::framesSeenEmptyPaintNothing_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("colorMode");
    QTest::addColumn<int>("maxRadius");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("emptyFrames"); // at least
    // At the largest radius the window stops at the edges of the (800 x 600)
    // screen, and the rings stay beyond them for some 270 of the 750
    // frames; the glows cover it from the first.
    QTest::newRow("white, largest radius") << int(animation::Rings) << 0 << 500 << 1.0 << 250;
    QTest::newRow("rainbow, largest radius, scale 2") << int(animation::Rings) << 2 << 500 << 2.0 << 250;
    QTest::newRow("red, largest radius") << int(animation::Rings) << 1 << 500 << 1.0 << 0;
    QTest::newRow("burst, largest radius") << int(animation::Burst) << 1 << 500 << 1.0 << 600;
    QTest::newRow("fountain, largest radius, scale 2") << int(animation::Fountain) << 1 << 500 << 2.0 << 600;
    QTest::newRow("burst") << int(animation::Burst) << 1 << 100 << 1.0 << 1;
    QTest::newRow("white") << int(animation::Rings) << 0 << 100 << 1.0 << 0;
}

// A frame taken for empty is neither painted nor put: every such frame of
// whole animations must come out clear, blended and shaped.
void OverlayPaintTest::framesSeenEmptyPaintNothing()
{
    QFETCH(int, effect);
    QFETCH(int, colorMode);
    QFETCH(int, maxRadius);
    QFETCH(double, ratio);
    QFETCH(int, emptyFrames);
    writeSettings(maxRadius, 300, 2, colorMode);
    Overlay overlay(effect);
    QImage image(overlay.widget.size() * ratio, QImage::Format_ARGB32_Premultiplied), mask;
    image.setDevicePixelRatio(ratio);
    int empty = 0, frames = 0;
    for (; overlay.widget.animating(); overlay.tick(), ++frames) {
        const effectpaint::Frame frame = overlay.widget.paintState();
        if (!effectpaint::showsNothing(frame, overlay.widget.size()))
            continue;
        ++empty;
        effectpaint::paintBlended(image, frame);
        QVERIFY2(transparent(image), qPrintable(QStringLiteral("frame %1, blended").arg(frames)));
        oracle::paintShaped(image, frame, mask);
        QVERIFY2(transparent(image), qPrintable(QStringLiteral("frame %1, shaped").arg(frames)));
    }
    qInfo("%d of %d frames empty", empty, frames);
    QVERIFY(empty >= emptyFrames);
}

void OverlayPaintTest::rings_data()
{
    QTest::addColumn<int>("colorMode");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("laterMaxRadius");
    QTest::addColumn<QList<Ring>>("expected");

    // Effective radius 90, spacing 15, 2 px a tick.
    struct State {
        const char *name;
        int ticks;
        int laterMaxRadius;
        QList<Ring> rings;
    };
    const QList<State> states{
        {"before the first tick", 0, 0, {{0, 90, 0.0}, {1, 75, 1 / 6.0}, {2, 60, 1 / 3.0}}},
        {"mid-way", 15, 0, {{0, 60, 1 / 3.0}, {1, 45, 0.5}, {2, 30, 2 / 3.0}}},
        {"innermost at radius 0", 30, 0, {{0, 30, 2 / 3.0}, {1, 15, 5 / 6.0}}},
        {"inner two below 0", 38, 0, {{0, 14, 76 / 90.0}}},
        // Radius 50 now: spacing 11, and the outer ring lies beyond it.
        {"radius shrunk mid-way", 15, 50, {{0, 60, 0.0}, {1, 49, 0.02}, {2, 38, 0.24}}},
    };
    const QList<std::pair<int, Style>> modes{
        {0, White}, {1, Red}, {2, Rainbow}, {3, Rainbow}, {-1, Rainbow}};
    for (const auto &[mode, style] : modes)
        for (const State &state : states)
            QTest::addRow("mode %d, %s", mode, state.name)
                << mode << int(style) << state.ticks << state.laterMaxRadius << state.rings;
}

void OverlayPaintTest::rings()
{
    QFETCH(int, colorMode);
    QFETCH(int, style);
    QFETCH(int, ticks);
    QFETCH(int, laterMaxRadius);
    QFETCH(QList<Ring>, expected);
    writeSettings(90, 100, 2, colorMode);
    Overlay overlay(animation::Rings);
    ringCentre = overlay.widget.paintState().centre;
    overlay.tick(ticks);
    if (laterMaxRadius) {
        writeSettings(laterMaxRadius, 100, 2, colorMode);
        overlay.widget.setLook(settings::read(settings::Store()).look);
    }
    const QImage image = overlay.paint();
    const Style s = Style(style);

    // The top of each ring: fully under the 3 px line.
    for (const Ring &ring : expected) {
        const int x = ringCentre.x(), y = ringCentre.y() - ring.radius;
        const Premul want = expectedAt(s, expected, x, y, ring.index);
        QVERIFY2(near(image.pixel(x, y), want, 3),
                 qPrintable(QStringLiteral("ring %1: %2, want %3")
                                .arg(ring.index).arg(describe(image.pixel(x, y)), describe(want))));
    }
    // Away from the expected lines only glows may show: no other ring, no
    // ring at radius 0 or below.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double d = ringDistance(x, y);
            if (std::any_of(expected.begin(), expected.end(),
                            [d](const Ring &r) { return std::abs(d - r.radius) < 2.5; }))
                continue;
            const Premul want = expectedAt(s, expected, x, y, -1);
            QVERIFY2(near(image.pixel(x, y), want, 6),
                     qPrintable(QStringLiteral("(%1,%2): %3, want %4")
                                    .arg(x).arg(y).arg(describe(image.pixel(x, y)), describe(want))));
        }
}

void OverlayPaintTest::redGlowFadesOutward()
{
    writeSettings(500, 100, 10, 1); // spacing 56: one ring left at radius 50
    Overlay overlay(animation::Rings);
    const QPoint c = overlay.widget.paintState().centre;
    overlay.tick(45);
    const QImage image = overlay.paint();
    const auto alphaAt = [&image, c](int k) { return qAlpha(image.pixel(c.x(), c.y() + k)); };
    int previous = 255;
    for (int k = 0; k <= 46; ++k) {
        const QRgb pixel = image.pixel(c.x(), c.y() + k);
        QCOMPARE(qRed(pixel), qAlpha(pixel)); // pure red
        QCOMPARE(qGreen(pixel) + qBlue(pixel), 0);
        QVERIFY2(qAlpha(pixel) <= previous, qPrintable(QString::number(k)));
        previous = qAlpha(pixel);
    }
    QVERIFY(std::abs(alphaAt(0) - 229) <= 3);  // 255 x 0.9 at the centre
    QVERIFY(std::abs(alphaAt(35) - 54) <= 6);  // 60 x 0.9 at 0.7 of the radius
    const QRgb outline = image.pixel(c.x(), c.y() + 49);
    QVERIFY(std::abs(qAlpha(outline) - 180) <= 3); // black, 200 x 0.9
    QVERIFY(qRed(outline) <= 3);
    for (int k = 53; k < 100; ++k)
        QCOMPARE(image.pixel(c.x(), c.y() + k), QRgb(0));
}

void OverlayPaintTest::discAndStarShapes()
{
    writeSettings(100, 150, 2, 1);
    // Before the first tick every particle sits at its starting point.
    Overlay burst(animation::Burst);
    QImage image = burst.paint();
    QPoint p = burst.widget.windowPointer();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double d = std::hypot(x + 0.5 - p.x(), y + 0.5 - p.y());
            const int alpha = qAlpha(image.pixel(x, y));
            if (d <= 2.2)
                QVERIFY2(alpha >= 250, qPrintable(QStringLiteral("(%1,%2) %3").arg(x).arg(y).arg(alpha)));
            else if (d >= 3.8)
                QVERIFY2(alpha == 0, qPrintable(QStringLiteral("(%1,%2) %3").arg(x).arg(y).arg(alpha)));
        }

    Overlay fountain(animation::Fountain);
    image = fountain.paint();
    p = fountain.widget.windowPointer();
    // Upright: the top point reaches 4 px up, the lowest inner corner only 2 px down.
    QVERIFY(qAlpha(image.pixel(p.x(), p.y() + 7)) > 0);
    QCOMPARE(qAlpha(image.pixel(p.x(), p.y() + 13)), 0);
    QCOMPARE(qAlpha(image.pixel(p.x() - 1, p.y() + 13)), 0);
    QVERIFY(qAlpha(image.pixel(p.x(), p.y() + 10)) >= 250);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::hypot(x + 0.5 - p.x(), y + 0.5 - p.y() - 10) >= 4.8)
                QCOMPARE(qAlpha(image.pixel(x, y)), 0);
}

void OverlayPaintTest::particleAlphaFollowsLife_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<double>("opaqueLife");
    QTest::newRow("burst") << int(animation::Burst) << 1.0; // born with less than 1.5 s
    QTest::newRow("fountain") << int(animation::Fountain) << 1.5;
}

void OverlayPaintTest::particleAlphaFollowsLife()
{
    QFETCH(int, effect);
    QFETCH(double, opaqueLife);
    writeSettings(100, 150, 2, 1);
    Overlay overlay(effect);
    const bool burst = effect == animation::Burst;
    bool sawOpaque = false, sawQuarter = false;
    int checked = 0;
    // Every particle that no other shape touches, at every tick of the run.
    while (!overlay.widget.particleList().empty()) {
        const QImage image = overlay.paint();
        const auto &particles = overlay.widget.particleList();
        for (const animation::Particle &p : particles) {
            const QPointF at = p.position;
            if (!QRectF(QPointF(8, 8), QSizeF(image.size()) - QSizeF(16, 16)).contains(at))
                continue;
            double nearest = 1e9;
            for (const animation::Particle &o : particles)
                if (&o != &p)
                    nearest = std::min(nearest, QLineF(at, o.position).length());
            // No other shape reaches the pixel that holds this centre.
            if (nearest < 6)
                continue;
            QColor colour = p.color;
            colour.setAlpha(int(std::lround(255 * std::clamp(p.life, 0.0, 1.0))));
            Premul want;
            want.over(colour);
            const int cx = int(at.x()), cy = int(at.y());
            QVERIFY2(near(image.pixel(cx, cy), want, 2),
                     qPrintable(describe(image.pixel(cx, cy)) + " want " + describe(want)));
            ++checked;
            sawOpaque |= p.life >= opaqueLife && qAlpha(image.pixel(cx, cy)) == 255;
            sawQuarter |= std::abs(p.life - 0.25) < 0.008 && std::abs(qAlpha(image.pixel(cx, cy)) - 64) <= 2;
            if (nearest < 12 || colour.alpha() < 128)
                continue;
            // Antialiased coverage adds up to the shape's area, within a pixel:
            // a disc of radius 3, or a star of 4 px points round a 2 px core.
            const double area = burst ? M_PI * 9 : 5 * 4 * 2 * std::sin(M_PI / 5);
            double covered = 0;
            for (int y = cy - 6; y <= cy + 6; ++y)
                for (int x = cx - 6; x <= cx + 6; ++x) {
                    const double d = std::hypot(x + 0.5 - at.x(), y + 0.5 - at.y());
                    covered += qAlpha(image.pixel(x, y)) / double(colour.alpha());
                    if (burst && d <= 2.2) // inside the disc
                        QVERIFY(near(image.pixel(x, y), want, 2));
                    else if (d >= (burst ? 3.8 : 4.8) && d <= 6.5) // beyond the shape
                        QCOMPARE(image.pixel(x, y), QRgb(0));
                }
            QVERIFY2(std::abs(covered - area) < 1.5, qPrintable(QString::number(covered)));
        }
        overlay.tick();
    }
    QVERIFY(checked > 100);
    QVERIFY(sawOpaque);
    QVERIFY(sawQuarter);
}

void OverlayPaintTest::colorModeLeavesParticlesAlone_data()
{
    emptyCountdownPaintsNothing_data();
}

void OverlayPaintTest::colorModeLeavesParticlesAlone()
{
    QFETCH(int, effect);
    writeSettings(100, 150, 2, 0);
    Overlay overlay(effect);
    overlay.tick(20);
    const QImage reference = overlay.paint();
    QVERIFY(!transparent(reference));
    for (int mode : {1, 2, 3, -1}) {
        writeSettings(100, 150, 2, mode);
        overlay.widget.setLook(settings::read(settings::Store()).look);
        QVERIFY2(overlay.paint() == reference, qPrintable(QString::number(mode)));
    }
}

void OverlayPaintTest::paintingNeedsNoWidget_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("colorMode");
    QTest::addColumn<int>("ticks");
    QTest::newRow("red rings") << int(animation::Rings) << 1 << 10;
    QTest::newRow("rainbow rings, two left") << int(animation::Rings) << 2 << 60;
    QTest::newRow("burst") << int(animation::Burst) << 1 << 20;
    QTest::newRow("fountain") << int(animation::Fountain) << 1 << 20;
}

// The painting unit, fed by hand with what the overlay shows, draws what the
// overlay's own paint does: the state it takes is all that drawing reads.
// The overlay paints with a widget's painter, so the unit does too (the
// blended image's own rings are held to it in tst_ringband).
void OverlayPaintTest::paintingNeedsNoWidget()
{
    QFETCH(int, effect);
    QFETCH(int, colorMode);
    QFETCH(int, ticks);
    writeSettings(100, 100, 1, colorMode);
    Overlay overlay(effect);
    overlay.tick(ticks);
    const Ringcast &w = overlay.widget;
    const std::vector<animation::Particle> particles = w.particleList();
    const effectpaint::Frame frame{w.effect(), w.radius(), w.effectiveRadius(), w.ringColorMode(),
                                   w.windowPointer() - QPoint(1, 1), &particles};
    QImage painted(w.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        painter.setRenderHint(QPainter::Antialiasing);
        effectpaint::paint(painter, frame);
    }
    const QImage shown = overlay.paint();
    QVERIFY(!transparent(shown));
    if (effect == animation::Rings) {
        QVERIFY(painted == shown);
        return;
    }
    // The window's repaint fills each particle with Qt, a frame of our own
    // blends sprites placed at the nearest 1/32 of a pixel: within a few
    // levels on the particles' edges.
    int worst = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = painted.pixel(x, y), b = shown.pixel(x, y);
            worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                              std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    QVERIFY2(worst <= 10, qPrintable(QString::number(worst)));
}

QTEST_MAIN(OverlayPaintTest)
#include "tst_overlaypaint.moc"
