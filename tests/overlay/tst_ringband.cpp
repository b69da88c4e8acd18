// The blended path's rings, written straight into the image's pixels, held
// to Qt's drawing of the same frame: Qt's radial gradient of the rings'
// profile over their box, over Qt's gradient fills of the Red glows.

#include "overlay/EffectPaint.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

#include "settings/SettingsStore.h"

using effectpaint::Frame;

namespace {

struct Difference {
    int most = 0;      // levels, the largest in any channel
    int far = 0;       // pixels more than `near` levels apart
    QPoint where;      // of the largest
};

Difference compare(const QImage &ours, const QImage &theirs, int near, const QRect &within)
{
    Difference diff;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(ours.constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(theirs.constScanLine(y));
        for (int x = within.left(); x <= within.right(); ++x) {
            const int d = std::max({std::abs(qAlpha(a[x]) - qAlpha(b[x])), std::abs(qRed(a[x]) - qRed(b[x])),
                                    std::abs(qGreen(a[x]) - qGreen(b[x])), std::abs(qBlue(a[x]) - qBlue(b[x]))});
            if (d > diff.most) {
                diff.most = d;
                diff.where = QPoint(x, y);
            }
            diff.far += d > near;
        }
    }
    return diff;
}

QImage blank(const QSize &size, qreal ratio, QRgb fill = 0)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(fill);
    return image;
}

// Qt's drawing of the frame as the blended path drew it before: the profile
// as one radial gradient over the box, the glows as gradient fills.
QImage qtGradient(const QSize &size, qreal ratio, const Frame &frame)
{
    QImage image = blank(size, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    effectpaint::paint(painter, frame);
    return image;
}

Frame ringsFrame(int colorMode, bool outline, int radius, int effective, const QPoint &centre)
{
    Frame frame;
    frame.effect = animation::Rings;
    frame.colorMode = colorMode;
    frame.outline = outline;
    frame.radius = radius;
    frame.effectiveRadius = effective;
    frame.centre = centre;
    return frame;
}

} // namespace

class RingBandTest : public QObject {
    Q_OBJECT

private slots:
    void likeQt_data();
    void likeQt();
    void clippedToArea_data();
    void clippedToArea();
    void heldFrameClearedAlone_data();
    void heldFrameClearedAlone();
};

void RingBandTest::likeQt_data()
{
    QTest::addColumn<int>("colorMode");
    QTest::addColumn<bool>("outline");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("effective");
    QTest::addColumn<QSize>("window"); // logical px; empty: the rings' own box
    const struct {
        const char *name;
        int radius, effective;
        QSize window;
    } sizes[] = {
        {"small", 9, 12, {}},
        {"default", 118, 150, {}},
        {"default late", 30, 150, {}},
        // The largest settings: the rings cross the screen's edges.
        {"largest", 760, 1500, {1280, 1024}},
    };
    const char *const modes[] = {"white", "red", "rainbow"};
    for (int mode = 0; mode < 3; ++mode)
        for (bool outline : {false, true})
            for (int scale : {1, 2})
                for (const auto &size : sizes) {
                    if (scale == 2 && size.effective > 1000 && mode != 1)
                        continue; // the largest at scale 2: Red alone, for time
                    QTest::addRow("%s %s scale %d %s", modes[mode], outline ? "outlined" : "plain", scale, size.name)
                        << mode << outline << scale << size.radius << size.effective << size.window;
                }
}

// Against Qt's gradient, the blended path's old drawing: within 2 levels
// and Qt's own sampling error. Qt looks its gradient's colours up in a table
// of 1024 entries over the whole radius, so a pixel gets the colour of a
// distance up to one entry (outer / 1024 px) from its own, and a line's edge
// rises by up to 255 levels a pixel. The Red glows, smooth, are within 3 levels
// wherever no line is near.
void RingBandTest::likeQt()
{
    QFETCH(int, colorMode);
    QFETCH(bool, outline);
    QFETCH(int, scale);
    QFETCH(int, radius);
    QFETCH(int, effective);
    QFETCH(QSize, window);
    const int side = 2 * int(std::ceil(radius + effectpaint::kRingReach));
    const QSize logical = window.isEmpty() ? QSize(side, side) : window;
    const Frame frame = ringsFrame(colorMode, outline, radius, effective, QPoint(logical.width() / 2, logical.height() / 2));
    const QSize size = logical * scale;
    QImage ours = blank(size, scale);
    effectpaint::paintBlended(ours, frame);
    const QImage gradient = qtGradient(size, scale, frame);
    const double outer = radius * scale + effectpaint::kLineHalfWidth + effectpaint::kOutlineWidth + 1;
    const int tolerance = 2 + int(std::ceil(255 * outer / 1024));
    const Difference diff = compare(ours, gradient, tolerance, ours.rect());
    QVERIFY2(diff.far == 0, qPrintable(QStringLiteral("%1 levels at (%2, %3), %4 pixels over %5")
                                           .arg(diff.most).arg(diff.where.x()).arg(diff.where.y())
                                           .arg(diff.far).arg(tolerance)));
    if (colorMode != int(settings::ColorMode::Red))
        return;
    // The glow alone: every pixel more than 5 px from each line.
    const QPointF centre = QPointF(frame.centre) * scale;
    int glowFar = 0, glowMost = 0, glowSeen = 0;
    for (int y = 0; y < size.height(); y += 3)
        for (int x = 0; x < size.width(); x += 3) {
            const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            bool nearLine = false;
            for (const effectpaint::RingAt &ring : effectpaint::ringsOf(frame))
                nearLine |= std::abs(d - ring.radius * scale) < 5;
            if (nearLine)
                continue;
            const int level = std::abs(qAlpha(ours.pixel(x, y)) - qAlpha(gradient.pixel(x, y)));
            glowMost = std::max(glowMost, level);
            glowFar += level > 3;
            glowSeen += qAlpha(ours.pixel(x, y)) > 0;
        }
    QVERIFY(glowSeen > 0 || radius < 50);
    QVERIFY2(glowFar == 0, qPrintable(QStringLiteral("the glow %1 levels from Qt's").arg(glowMost)));
}

void RingBandTest::clippedToArea_data()
{
    QTest::addColumn<int>("colorMode");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QPoint>("centre"); // logical, in a 320 x 320 window
    QTest::addColumn<QRect>("area");    // device pixels
    QTest::newRow("white, through the left lines") << 0 << 1 << QPoint(160, 160) << QRect(10, 100, 40, 150);
    QTest::newRow("red, through the centre") << 1 << 1 << QPoint(160, 160) << QRect(150, 0, 23, 320);
    QTest::newRow("red, a corner of the glow at scale 2") << 1 << 2 << QPoint(160, 160) << QRect(101, 77, 180, 190);
    QTest::newRow("rainbow, one pixel") << 2 << 1 << QPoint(160, 160) << QRect(160 - 120, 160, 1, 1);
    QTest::newRow("white, centre off the window") << 0 << 1 << QPoint(-40, 350) << QRect(0, 0, 320, 320);
    QTest::newRow("red, centre off the window, scale 2") << 1 << 2 << QPoint(330, -20) << QRect(300, 0, 340, 200);
    QTest::newRow("red, area beyond the image") << 1 << 1 << QPoint(160, 160) << QRect(250, 250, 400, 400);
    QTest::newRow("white, area off the image") << 0 << 1 << QPoint(160, 160) << QRect(-50, -50, 40, 40);
}

// The area is painted as the whole image would be, outlined, and nothing
// else of the image changes.
void RingBandTest::clippedToArea()
{
    QFETCH(int, colorMode);
    QFETCH(int, scale);
    QFETCH(QPoint, centre);
    QFETCH(QRect, area);
    const Frame frame = ringsFrame(colorMode, true, 120, 150, centre);
    const QSize size = QSize(320, 320) * scale;
    QImage whole = blank(size, scale);
    effectpaint::paintBlended(whole, frame);
    const QRgb kept = qRgba(10, 20, 30, 40);
    QImage clipped = blank(size, scale, kept);
    effectpaint::paintBlended(clipped, frame, area);
    const QRect inside = area & clipped.rect();
    int changed = 0, wrong = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb pixel = clipped.pixel(x, y);
            if (inside.contains(x, y))
                wrong += pixel != whole.pixel(x, y);
            else
                changed += pixel != kept;
        }
    QCOMPARE(wrong, 0);
    QCOMPARE(changed, 0);
}

void RingBandTest::heldFrameClearedAlone_data()
{
    QTest::addColumn<int>("colorMode");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("outline");
    QTest::addColumn<int>("step");   // px the rings close in between the frames
    QTest::addColumn<QPoint>("move"); // px the centre moves
    QTest::newRow("white, the next frame") << 0 << 1 << false << 2 << QPoint();
    QTest::newRow("red, outlined, the next frame") << 1 << 1 << true << 2 << QPoint();
    QTest::newRow("rainbow, scale 2, the next frame") << 2 << 2 << false << 2 << QPoint();
    QTest::newRow("red, scale 2, a frame moved") << 1 << 2 << true << 2 << QPoint(7, -3);
    QTest::newRow("white, outlined, far apart") << 0 << 1 << true << 40 << QPoint(-30, 25);
    QTest::newRow("red, to the countdown's end") << 1 << 1 << false << 400 << QPoint();
}

// A frame over the one the image holds, with only that one's pixels
// cleared, is the frame painted over a clear image, pixel for pixel.
void RingBandTest::heldFrameClearedAlone()
{
    QFETCH(int, colorMode);
    QFETCH(int, scale);
    QFETCH(bool, outline);
    QFETCH(int, step);
    QFETCH(QPoint, move);
    const QSize size = QSize(320, 320) * scale;
    const Frame held = ringsFrame(colorMode, outline, 140, 150, QPoint(160, 160));
    const Frame next = ringsFrame(colorMode, outline, 140 - step, 150, held.centre + move);
    QImage image = blank(size, scale);
    effectpaint::paintBlended(image, held);
    const auto device = [scale](const QRectF &r) {
        return QRectF(r.topLeft() * scale, r.size() * scale).toAlignedRect().adjusted(-1, -1, 1, 1);
    };
    const QRect area = device(effectpaint::extent(held)) | device(effectpaint::extent(next));
    effectpaint::paintBlended(image, next, area, &held);
    QImage fresh = blank(size, scale);
    effectpaint::paintBlended(fresh, next);
    QCOMPARE(compare(image, fresh, 0, image.rect()).far, 0);
}

QTEST_MAIN(RingBandTest)
#include "tst_ringband.moc"
