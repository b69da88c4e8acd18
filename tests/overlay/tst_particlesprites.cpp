#include "overlay/EffectPaint.h"
#include "overlay/ParticleSprites.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The sprites place each particle at the nearest 1/32 of a device pixel,
// where Qt fills it where it is: an edge pixel's coverage moves by up to
// half a step's shift of the edge (about 6 levels of the colour's alpha on
// a full pixel of edge, diagonally), and Qt rounds the outline's points to
// 1/64 of a pixel from wherever the particle is. No channel of a pixel
// differs by more than this many levels...
constexpr int kMaxLevels = 10;
// ...and of the pixels any particle touches (the others stay exact) at
// most this share differ by more than 2 levels of any channel.
constexpr double kMaxShareBeyond2 = 1.0 / 6;

constexpr QRgb kBackground = 0xff204060; // left where the area does not reach

enum Layout { Scattered, Overlapping, CutByArea, CutByImage };

std::vector<animation::Particle> particles(Layout layout, int count)
{
    QRandomGenerator random(7);
    const auto uniform = [&random](double from, double to) { return from + random.generateDouble() * (to - from); };
    std::vector<animation::Particle> list;
    for (int i = 0; i < count; ++i) {
        QPointF at;
        switch (layout) {
        case Scattered:
            at = QPointF(uniform(8, 192), uniform(8, 192));
            break;
        case Overlapping:
            at = QPointF(uniform(94, 106), uniform(94, 106));
            break;
        case CutByArea: // about the area's edges, 50 and 150
            at = QPointF(random.bounded(2) ? uniform(44, 56) : uniform(144, 156), uniform(40, 160));
            if (random.bounded(2))
                at = at.transposed();
            break;
        case CutByImage:
            at = QPointF(random.bounded(2) ? uniform(-6, 6) : uniform(194, 206), uniform(-6, 206));
            if (random.bounded(2))
                at = at.transposed();
            break;
        }
        const QColor color = QColor::fromHsv(random.bounded(360), 128 + random.bounded(128), 128 + random.bounded(128));
        // Some past a life of 1: opaque.
        list.push_back({at, QPointF(), color, uniform(0.05, 1.3)});
    }
    return list;
}

// Qt's antialiased drawing of the frame's particles, as the overlay drew
// them: the outline's tone, then the colour, each a path fill.
void qtParticles(QImage &image, const effectpaint::Frame &frame, const QRect &area)
{
    QPainter painter(&image);
    const qreal ratio = image.devicePixelRatio();
    painter.setClipRect(QRectF(QPointF(area.topLeft()) / ratio, QSizeF(area.size()) / ratio));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool disc = frame.effect == animation::Burst;
    for (const animation::Particle &p : *frame.particles) {
        const QColor color = effectpaint::particleColor(p);
        if (frame.outline) {
            painter.setBrush(effectpaint::outlineTone(color));
            effectpaint::fillParticle(painter, disc, p.position, true);
        }
        painter.setBrush(color);
        effectpaint::fillParticle(painter, disc, p.position);
    }
}

int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                     std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}
} // namespace

// The translucent path's particles from coverage sprites, against Qt's
// antialiased fills of the same frame.
class ParticleSpritesTest : public QObject {
    Q_OBJECT

private slots:
    void likeQtsFill_data();
    void likeQtsFill();
    void otherPaintersKeepQtsFill();
    void masksStayBounded_data();
    void masksStayBounded();
};

void ParticleSpritesTest::likeQtsFill_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<bool>("outline");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<int>("layout");
    const struct {
        const char *name;
        Layout layout;
    } layouts[] = {{"scattered", Scattered}, {"overlapping", Overlapping}, {"cut by the area", CutByArea},
                   {"cut by the image", CutByImage}};
    for (const int effect : {int(animation::Burst), int(animation::Fountain)})
        for (const bool outline : {false, true})
            for (const qreal scale : {1.0, 2.0})
                for (const auto &layout : layouts)
                    QTest::addRow("%s%s x%g %s", effect == animation::Burst ? "burst" : "fountain",
                                  outline ? " outlined" : "", scale, layout.name)
                        << effect << outline << scale << int(layout.layout);
}

void ParticleSpritesTest::likeQtsFill()
{
    QFETCH(int, effect);
    QFETCH(bool, outline);
    QFETCH(qreal, scale);
    QFETCH(int, layout);
    const std::vector<animation::Particle> list = particles(Layout(layout), 80);
    effectpaint::Frame frame;
    frame.effect = effect;
    frame.particles = &list;
    frame.outline = outline;

    QImage ours(QSize(200, 200) * scale, QImage::Format_ARGB32_Premultiplied);
    ours.setDevicePixelRatio(scale);
    ours.fill(kBackground);
    QImage qt = ours;
    const bool whole = layout != CutByArea;
    // At scale 2 an odd edge lies half way through a frame pixel.
    const QRect area = whole ? ours.rect() : QRect(QPoint(50, 50) * scale + QPoint(1, -1), QSize(100, 100) * scale + QSize(-1, 1));
    if (whole)
        effectpaint::paintBlended(ours, frame);
    else
        effectpaint::paintBlended(ours, frame, area);
    qt.fill(kBackground);
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(qt.scanLine(y)) + area.left(), area.width(), 0u);
    qtParticles(qt, frame, area);

    int worst = 0, beyond2 = 0, touched = 0;
    QPoint worstAt;
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = qt.pixel(x, y);
            if (!area.contains(x, y))
                QVERIFY2(a == kBackground, qPrintable(QStringLiteral("(%1,%2) outside the area").arg(x).arg(y)));
            const bool inked = area.contains(x, y) && (a != 0 || b != 0);
            touched += inked;
            QVERIFY2(inked || a == b, qPrintable(QStringLiteral("(%1,%2) not of a particle").arg(x).arg(y)));
            const int d = channelDifference(a, b);
            beyond2 += d > 2;
            if (d > worst) {
                worst = d;
                worstAt = QPoint(x, y);
            }
        }
    QVERIFY(touched > 0);
    const QString figures = QStringLiteral("worst %1 levels at (%2,%3): %4, Qt %5; %6 of %7 touched pixels beyond 2 levels")
                                .arg(worst).arg(worstAt.x()).arg(worstAt.y())
                                .arg(ours.pixel(worstAt), 8, 16, QLatin1Char('0'))
                                .arg(qt.pixel(worstAt), 8, 16, QLatin1Char('0'))
                                .arg(beyond2).arg(touched);
    if (qEnvironmentVariableIsSet("RINGCAST_SPRITE_FIGURES"))
        qInfo("%s", qPrintable(figures));
    QVERIFY2(worst <= kMaxLevels, qPrintable(figures));
    QVERIFY2(beyond2 <= kMaxShareBeyond2 * touched, qPrintable(figures));
}

// Painters the sprites cannot stand in for (no antialiasing, another
// composition, a rotation) keep Qt's own fill, pixel for pixel.
void ParticleSpritesTest::otherPaintersKeepQtsFill()
{
    const std::vector<animation::Particle> list = particles(Scattered, 40);
    effectpaint::Frame frame;
    frame.effect = animation::Fountain;
    frame.particles = &list;
    frame.outline = true;
    const auto draw = [&frame, &list](bool ours, bool antialiased, const QTransform &transform) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        painter.setTransform(transform);
        if (ours) {
            effectpaint::paint(painter, frame);
            return image;
        }
        painter.setPen(Qt::NoPen);
        for (const animation::Particle &p : list) {
            const QColor color = effectpaint::particleColor(p);
            painter.setBrush(effectpaint::outlineTone(color));
            effectpaint::fillParticle(painter, false, p.position, true);
            painter.setBrush(color);
            effectpaint::fillParticle(painter, false, p.position);
        }
        return image;
    };
    QCOMPARE(draw(true, false, QTransform()), draw(false, false, QTransform()));
    const QTransform turned = QTransform().translate(100, 100).rotate(30).translate(-100, -100);
    QCOMPARE(draw(true, true, turned), draw(false, true, turned));
}

void ParticleSpritesTest::masksStayBounded_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<int>("kilobytes");
    // Every shape at every step: what a Burst and a Fountain, outlined, learn
    // at the most.
    QTest::newRow("x1") << 1.0 << 400;
    QTest::newRow("x2") << 2.0 << 1300;
}

void ParticleSpritesTest::masksStayBounded()
{
    QFETCH(qreal, scale);
    QFETCH(int, kilobytes);
    constexpr int steps = effectpaint::ParticleSprites::kSteps;
    std::vector<animation::Particle> list;
    for (int y = 0; y < steps; ++y)
        for (int x = 0; x < steps; ++x)
            list.push_back({QPointF(10 + 12 * x + double(x) / steps, 10 + 12 * y + double(y) / steps) / scale,
                            QPointF(), Qt::red, 1.0});
    QImage image(QSize(400, 400), QImage::Format_ARGB32_Premultiplied);
    effectpaint::Frame frame;
    frame.particles = &list;
    frame.outline = true;
    effectpaint::ParticleSprites sprites;
    for (const int effect : {int(animation::Burst), int(animation::Fountain)}) {
        frame.effect = effect;
        sprites.draw(image, frame, QTransform::fromScale(scale, scale), image.rect());
    }
    const std::size_t learnt = sprites.bytes();
    for (int round = 0; round < 3; ++round)
        sprites.draw(image, frame, QTransform::fromScale(scale, scale), image.rect());
    QCOMPARE(sprites.bytes(), learnt); // nothing learnt twice
    if (qEnvironmentVariableIsSet("RINGCAST_SPRITE_FIGURES"))
        qInfo("%zu bytes", learnt);
    QVERIFY2(learnt <= std::size_t(kilobytes) * 1024, qPrintable(QString::number(learnt)));
}

QTEST_MAIN(ParticleSpritesTest)
#include "tst_particlesprites.moc"
