#include "overlay/EffectPaint.h"
#include "overlay/ShapedCanvas.h"
#include "settings/SettingsStore.h"
#include "tests/overlay/OverlayFixture.h"
#include "tests/overlay/ShapedOracle.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>

using renderfixture::Overlay;

namespace {
// The overlay playing `effect` as it does without a compositing manager.
struct ShapedOverlay : Overlay {
    explicit ShapedOverlay(int effect) : Overlay(effect, QPoint(500, 400), [] { return false; }) {}
};

QString describe(const QImage &image, int x, int y)
{
    return QStringLiteral("(%1,%2) %3").arg(x).arg(y).arg(image.pixel(x, y), 8, 16, QLatin1Char('0'));
}
// Where `image` and `wanted` first differ, and how.
QString firstDifference(const QImage &image, const QImage &wanted)
{
    for (int y = 0; y < wanted.height(); ++y)
        for (int x = 0; x < wanted.width(); ++x)
            if (image.pixel(x, y) != wanted.pixel(x, y))
                return describe(image, x, y) + QStringLiteral(", want ") + describe(wanted, x, y);
    return QStringLiteral("the same pixels");
}
// The Red glows are the canvas's own fill, which rounds as Qt's gradient
// does only within this many levels of a premultiplied channel.
constexpr int kGlowTolerance = 3;

// Where the canvas's frame `image` and plain painting's `wanted` differ by
// more than the glow's tolerance allows, and how; `unshaped` is plain
// painting before its pixels were made opaque or empty. A pixel may show or
// not where Qt's alpha lies within the tolerance of the threshold, and an
// opaque one's colour may differ by the tolerance scaled up by the alpha it
// was unpremultiplied from. `differing` counts the pixels that differ at all.
QString beyondTolerance(const QImage &image, const QImage &wanted, const QImage &unshaped, int *differing)
{
    for (int y = 0; y < wanted.height(); ++y)
        for (int x = 0; x < wanted.width(); ++x) {
            const QRgb ours = image.pixel(x, y), theirs = wanted.pixel(x, y);
            if (ours == theirs)
                continue;
            ++*differing;
            const int alpha = qAlpha(unshaped.pixel(x, y));
            const bool flip = (ours == 0) != (theirs == 0);
            const int allowed = alpha > 0 ? kGlowTolerance * 255 / alpha + 1 : 0;
            const bool near = flip ? std::abs(alpha - effectpaint::kShapeAlpha) <= kGlowTolerance
                                   : std::abs(qRed(ours) - qRed(theirs)) <= allowed
                                         && std::abs(qGreen(ours) - qGreen(theirs)) <= allowed
                                         && std::abs(qBlue(ours) - qBlue(theirs)) <= allowed;
            if (!near)
                return describe(image, x, y) + QStringLiteral(", want ") + describe(wanted, x, y)
                       + QStringLiteral(" (alpha %1 before the threshold)").arg(alpha);
        }
    return QString();
}

// Where the canvas's particle frame `image` and plain painting's `wanted`
// differ other than on an edge of plain painting's frame: the canvas places
// each particle's shape at the nearest 1/32 of a pixel, so a pixel whose
// centre lies that near a particle's edge may be covered where Qt's is not,
// or the other way round, and show another blend (what lies beyond the
// frame is unknown). `differing` counts the pixels that differ at all.
QString beyondParticleEdge(const QImage &image, const QImage &wanted, int *differing)
{
    for (int y = 0; y < wanted.height(); ++y)
        for (int x = 0; x < wanted.width(); ++x) {
            if (image.pixel(x, y) == wanted.pixel(x, y))
                continue;
            ++*differing;
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    edge |= !wanted.valid(x + dx, y + dy) || wanted.pixel(x + dx, y + dy) != wanted.pixel(x, y);
            if (!edge)
                return describe(image, x, y) + QStringLiteral(", want ") + describe(wanted, x, y);
        }
    return QString();
}

// Whether `mask` has exactly the opaque pixels of `image`.
bool maskOf(const QImage &mask, const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((mask.pixelIndex(x, y) != 0) != (image.pixel(x, y) != 0))
                return false;
    return true;
}
} // namespace

// The frames of a window shaped to its pixels: each pixel either covers the
// desktop in its own colour or is left out, at a fixed alpha threshold.
class ShapedFrameTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void everyPixelOpaqueOrEmpty_data();
    void everyPixelOpaqueOrEmpty();
    void ringShowsFromAQuarterOpaque_data();
    void ringShowsFromAQuarterOpaque();
    void fadingParticlesShowUntilAQuarterOpaque();
    void canvasPaintsWhatPlainPaintingDoes_data();
    void canvasPaintsWhatPlainPaintingDoes();

private:
    testsupport::TempConfig config;
};

void ShapedFrameTest::init()
{
    config.remove();
    // The lines and particles alone, as these pixels are computed; the
    // canvas's test sets the outline itself.
    settings::Store().write(settings::contrastOutline, false);
}

void ShapedFrameTest::everyPixelOpaqueOrEmpty_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("colorMode");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("animationSpeed");
    QTest::addColumn<bool>("empty");
    QTest::newRow("white rings") << int(animation::Rings) << 0 << 30 << 2 << false;
    QTest::newRow("red glow") << int(animation::Rings) << 1 << 30 << 2 << false;
    QTest::newRow("rainbow rings") << int(animation::Rings) << 2 << 30 << 2 << false;
    QTest::newRow("burst, opaque") << int(animation::Burst) << 1 << 10 << 2 << false;
    QTest::newRow("fountain, fading") << int(animation::Fountain) << 1 << 60 << 2 << false;
    // Inner rings a seventh and two sevenths closed: blended they are faint.
    QTest::newRow("rings at their start") << int(animation::Rings) << 0 << 0 << 2 << true;
    QTest::newRow("countdown after the last particle") << int(animation::Burst) << 1 << 100 << 1 << true;
}

void ShapedFrameTest::everyPixelOpaqueOrEmpty()
{
    QFETCH(int, effect);
    QFETCH(int, colorMode);
    QFETCH(int, ticks);
    QFETCH(int, animationSpeed);
    QFETCH(bool, empty);
    settings::Store store;
    store.write(settings::colorMode, colorMode);
    store.write(settings::animationSpeed, animationSpeed);
    ShapedOverlay overlay(effect);
    overlay.tick(ticks);
    QVERIFY(overlay.widget.animating());
    QVERIFY(!overlay.widget.translucent());
    const QImage frame = overlay.paint();
    int opaque = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const int alpha = qAlpha(frame.pixel(x, y));
            QVERIFY2(alpha == 0 || alpha == 255, qPrintable(describe(frame, x, y)));
            opaque += alpha == 255;
        }
    QCOMPARE(opaque == 0, empty);
}

void ShapedFrameTest::ringShowsFromAQuarterOpaque_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("outerShown");
    // Radius 90, spacing 15: after t ticks the white outer ring has the alpha
    // trunc(220 * 2t / 90), the inner ones 15 and 30 px further in.
    QTest::newRow("outer ring at alpha 63") << 13 << false;
    QTest::newRow("outer ring at alpha 68") << 14 << true;
}

void ShapedFrameTest::ringShowsFromAQuarterOpaque()
{
    QFETCH(int, ticks);
    QFETCH(bool, outerShown);
    settings::Store store;
    store.write(settings::maxRadius, 90);
    store.write(settings::sizeMultiplierPercent, 100);
    store.write(settings::colorMode, 0);
    ShapedOverlay overlay(animation::Rings);
    overlay.tick(ticks);
    const QImage frame = overlay.paint();
    const int outer = 90 - 2 * ticks;
    const QList<std::pair<int, bool>> rings{{outer, outerShown}, {outer - 15, true}, {outer - 30, true}};
    const QPoint c = overlay.widget.paintState().centre;
    for (const auto &[radius, shown] : rings) {
        const int y = c.y() - radius;
        QVERIFY2(frame.pixel(c.x(), y) == (shown ? 0xffffffffu : 0u), qPrintable(describe(frame, c.x(), y)));
    }
}

void ShapedFrameTest::fadingParticlesShowUntilAQuarterOpaque()
{
    ShapedOverlay overlay(animation::Burst);
    overlay.tick(50); // lives left between 0 and 0.7 s: fading
    const QImage frame = overlay.paint();
    const auto &particles = overlay.widget.particleList();
    int shown = 0, hidden = 0;
    for (const animation::Particle &p : particles) {
        const QPoint at(int(p.position.x()), int(p.position.y()));
        if (!frame.rect().contains(at) || std::abs(p.life - 0.25) < 0.01)
            continue;
        const bool alone = std::none_of(particles.begin(), particles.end(), [&p](const auto &o) {
            return &o != &p && QLineF(p.position, o.position).length() < 8;
        });
        if (!alone)
            continue;
        const QRgb pixel = frame.pixel(at);
        if (p.life > 0.25) {
            // The colour comes back from an alpha of at least 64: within 2 a channel.
            const QRgb colour = p.color.rgb();
            QVERIFY2(qAlpha(pixel) == 255 && std::abs(qRed(pixel) - qRed(colour)) <= 2
                         && std::abs(qGreen(pixel) - qGreen(colour)) <= 2
                         && std::abs(qBlue(pixel) - qBlue(colour)) <= 2,
                     qPrintable(describe(frame, at.x(), at.y()) + " life " + QString::number(p.life)));
            ++shown;
        } else {
            QVERIFY2(pixel == 0, qPrintable(describe(frame, at.x(), at.y()) + " life " + QString::number(p.life)));
            ++hidden;
        }
    }
    QVERIFY(shown > 0 && hidden > 0);
}

void ShapedFrameTest::canvasPaintsWhatPlainPaintingDoes_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("colorMode");
    QTest::addColumn<int>("maxRadius");
    QTest::addColumn<int>("sizePercent");
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("outline");
    QTest::newRow("white") << int(animation::Rings) << 0 << 100 << 150 << 2 << 1.0 << true;
    QTest::newRow("red") << int(animation::Rings) << 1 << 100 << 150 << 2 << 1.0 << true;
    QTest::newRow("rainbow") << int(animation::Rings) << 2 << 100 << 150 << 2 << 1.0 << true;
    QTest::newRow("red, small, odd steps") << int(animation::Rings) << 1 << 90 << 100 << 3 << 1.0 << true;
    QTest::newRow("white, rings past the corners") << int(animation::Rings) << 0 << 200 << 150 << 7 << 1.0 << true;
    QTest::newRow("rainbow, tiny") << int(animation::Rings) << 2 << 20 << 50 << 1 << 1.0 << true;
    QTest::newRow("red, scale 2") << int(animation::Rings) << 1 << 100 << 150 << 2 << 2.0 << true;
    QTest::newRow("white, scale 1.5") << int(animation::Rings) << 0 << 100 << 150 << 2 << 1.5 << true;
    QTest::newRow("burst") << int(animation::Burst) << 1 << 100 << 150 << 2 << 1.0 << true;
    QTest::newRow("fountain") << int(animation::Fountain) << 1 << 100 << 150 << 2 << 1.0 << true;
    QTest::newRow("burst, scale 2") << int(animation::Burst) << 1 << 100 << 150 << 2 << 2.0 << true;
    QTest::newRow("fountain, scale 1.5") << int(animation::Fountain) << 1 << 100 << 150 << 2 << 1.5 << true;
    QTest::newRow("white, no outline") << int(animation::Rings) << 0 << 100 << 150 << 2 << 1.0 << false;
    QTest::newRow("burst, no outline") << int(animation::Burst) << 1 << 100 << 150 << 2 << 1.0 << false;
}

// The canvas keeps its buffer from frame to frame and learns the rings'
// lines from Qt's strokes: every frame of an animation, played twice into
// one buffer after another effect's, must come out as plain painting makes
// it, pixel for pixel, mask bit for mask bit; the Red glows, its own fill,
// within kGlowTolerance, and the particles, its own placing of Qt's shapes,
// up to an edge moved by a pixel.
void ShapedFrameTest::canvasPaintsWhatPlainPaintingDoes()
{
    QFETCH(int, effect);
    QFETCH(int, colorMode);
    QFETCH(int, maxRadius);
    QFETCH(int, sizePercent);
    QFETCH(int, speed);
    QFETCH(double, ratio);
    QFETCH(bool, outline);
    {
        settings::Store store;
        store.write(settings::contrastOutline, outline);
        store.write(settings::colorMode, colorMode);
        store.write(settings::maxRadius, maxRadius);
        store.write(settings::sizeMultiplierPercent, sizePercent);
        store.write(settings::animationSpeed, speed);
    }
    effectpaint::ShapedCanvas canvas;
    QImage buffer(QSize(200, 200) * ratio, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(ratio);
    int frames = 0, mostDiffering = 0;
    const int before = effect == animation::Rings ? animation::Burst : animation::Rings;
    for (int kind : {before, effect, effect}) {
        ShapedOverlay overlay(kind);
        for (; overlay.widget.animating(); overlay.tick()) {
            const effectpaint::Frame frame = overlay.widget.paintState();
            canvas.paint(buffer, frame);
            QImage plain(buffer.size(), QImage::Format_ARGB32_Premultiplied), mask;
            plain.setDevicePixelRatio(ratio);
            oracle::paintShaped(plain, frame, mask);
            if (frame.effect == animation::Rings && effectpaint::ringsGlow(frame)) {
                QImage unshaped(buffer.size(), QImage::Format_ARGB32_Premultiplied);
                unshaped.setDevicePixelRatio(ratio);
                unshaped.fill(Qt::transparent);
                {
                    QPainter painter(&unshaped);
                    effectpaint::paint(painter, frame);
                }
                int differing = 0;
                const QString fault = beyondTolerance(buffer, plain, unshaped, &differing);
                QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("frame %1: %2").arg(frames).arg(fault)));
                mostDiffering = std::max(mostDiffering, differing);
                QVERIFY2(maskOf(canvas.mask(), buffer), qPrintable(QString::number(frames)));
            } else if (frame.effect != animation::Rings) {
                int differing = 0;
                const QString fault = beyondParticleEdge(buffer, plain, &differing);
                QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("frame %1: %2").arg(frames).arg(fault)));
                mostDiffering = std::max(mostDiffering, differing);
                QVERIFY2(maskOf(canvas.mask(), buffer), qPrintable(QString::number(frames)));
            } else {
                if (buffer != plain)
                    QFAIL(qPrintable(QStringLiteral("frame %1: %2").arg(frames).arg(firstDifference(buffer, plain))));
                QVERIFY2(canvas.mask() == mask, qPrintable(QString::number(frames)));
            }
            ++frames;
        }
    }
    QVERIFY(frames > 60);
    // At most 1 % of a frame's pixels, on the threshold's circle, under a
    // line or on a particle's edge.
    qInfo("at most %d pixels differ in a frame", mostDiffering);
    QVERIFY(mostDiffering <= int(400 * ratio * ratio));
}

QTEST_MAIN(ShapedFrameTest)
#include "tst_shapedframe.moc"
