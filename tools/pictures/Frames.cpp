/*
 * Plays one overlay animation without a timer and turns it into a looping picture file.
 * effectFrames steps the overlay by hand and paints every second tick over the plain desktop
 * colour. showcaseFrame scores those frames by comparing pixels with that colour, startingAt
 * rotates the cycle to the chosen one, and writeApng passes the result to the apngasm program
 * through temporary files.
 */
#include "tools/pictures/Frames.h"
#include "settings/SettingsSnapshot.h"

#include "overlay/EffectPaint.h"
#include "overlay/Ringcast.h"

#include <QDir>
#include <QPainter>
#include <QPolygon>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <utility>

namespace pictures {
namespace {

// 32 / 16 gives 2. A frame delay under 16 would give 0, and the modulo in effectFrames would
// divide by it.
constexpr int kTicksPerFrame = kFrameDelayMs / 16;

// An arrow pointer with its tip where the overlay's pointer is.
void drawPointer(QPainter &painter, QPoint tip)
{
    // The tip is the first point, at (0, 0), so translating by the tip's position puts it exactly
    // there.
    QPolygon arrow({{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 19}, {7, 12}, {12, 12}});
    arrow.translate(tip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::white);
    painter.drawPolygon(arrow);
}

// The overlay's frame as a compositing manager blends it over the desktop.
// The whole effect, where no screen edge cuts the overlay's window.
QImage frame(const Ringcast &overlay)
{
    const QSize size = overlay.effectSize(overlay.effect());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kDesktop);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the overlay's pointer to the middle of the picture. With a 200 x 200 picture and the
    // pointer at (150, 120) the shift is (-50, -20). The arrow is drawn under the same shift and
    // lands there too.
    painter.translate(QPoint(size.width() / 2, size.height() / 2) - overlay.windowPointer());
    effectpaint::paint(painter, overlay.paintState());
    drawPointer(painter, overlay.windowPointer());
    painter.end();
    // The fill was opaque, so dropping the alpha channel loses nothing.
    return image.convertToFormat(QImage::Format_RGB32);
}

// Whether anything drawn reaches the outermost rows or columns, taken as a sign that the picture's
// edge cuts the effect.
bool touchesEdge(const QImage &image, QRgb background)
{
    const int right = image.width() - 1, bottom = image.height() - 1;
    for (int x = 0; x <= right; ++x)
        if (image.pixel(x, 0) != background || image.pixel(x, bottom) != background)
            return true;
    for (int y = 0; y <= bottom; ++y)
        if (image.pixel(0, y) != background || image.pixel(right, y) != background)
            return true;
    return false;
}

int drawnPixels(const QImage &image, QRgb background)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != background;
    return count;
}

} // namespace

QList<QImage> effectFrames(int effect, int colorMode, bool outline, bool still)
{
    Ringcast overlay;
    settings::Look look;
    look.colorMode = colorMode;
    look.contrastOutline = outline;
    look.reducedMotion = int(still ? settings::ReducedMotion::Always : settings::ReducedMotion::Never);
    overlay.setLook(look);
    QRandomGenerator random(1); // the same pictures on every run
    overlay.setRandomGenerator(&random);
    overlay.forceEffect(animation::EffectKind(effect));
    // Look, random generator and forced effect are all set before the start, so the animation runs
    // under them from its first tick.
    overlay.startAnimation(QPoint(100, 100));
    QList<QImage> frames;
    for (int tick = 0; overlay.animating(); ++tick) {
        // Taken before the update, so the first frame is the untouched start. An animation of 5
        // ticks gives frames at ticks 0, 2 and 4.
        if (tick % kTicksPerFrame == 0)
            frames.append(frame(overlay));
        overlay.updateAnimation();
    }
    return frames;
}

int showcaseFrame(const QList<QImage> &frames, QColor background)
{
    // A whole effect beats any cut one; among equals, the fuller one wins.
    const QRgb plain = background.rgb();
    int best = -1;
    // Pairs compare by the first member, then the second: {true, 10} beats {false, 5000}. The
    // count of -1 lies below any real one, so a list with frames always yields an index.
    std::pair<bool, int> bestScore{false, -1};
    for (int i = 0; i < frames.size(); ++i) {
        // Opaque pixels, as background.rgb() is opaque too; a differing alpha would make plain
        // background count as drawn.
        const QImage image = frames.at(i).convertToFormat(QImage::Format_RGB32);
        const std::pair<bool, int> score{!touchesEdge(image, plain), drawnPixels(image, plain)};
        // Strictly greater, so the earliest of equal frames stays.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

QList<QImage> startingAt(const QList<QImage> &frames, int first)
{
    // Also takes the -1 that showcaseFrame gives for no frames. With 5 frames and first 2 the
    // order becomes 2, 3, 4, 0, 1.
    if (first <= 0 || first >= frames.size())
        return frames;
    return frames.mid(first) + frames.mid(0, first);
}

QString writeApng(const QList<QImage> &frames, int delayMs, const QString &path)
{
    // Deleted with its frames when the function returns, by which time apngasm has finished.
    QTemporaryDir dir;
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    QStringList args{path};
    for (int i = 0; i < frames.size(); ++i) {
        const QString name = dir.filePath(QStringLiteral("frame%1.png").arg(i, 4, 10, QLatin1Char('0')));
        if (!frames.at(i).save(name, "PNG"))
            return QStringLiteral("cannot write ") + name;
        args << name;
    }
    if (frames.isEmpty())
        return QStringLiteral("no frames");
    // The delay as a fraction of a second; apngasm loops for ever by default.
    args << QString::number(delayMs) << QStringLiteral("1000");
    QProcess apngasm;
    // Brings error output into readAll, so the message below can carry it.
    apngasm.setProcessChannelMode(QProcess::MergedChannels);
    apngasm.start(QStringLiteral("apngasm"), args);
    if (!apngasm.waitForStarted())
        return QStringLiteral("apngasm not found: run tools/deps.sh");
    // No time limit: the default of 30 seconds could report a long run as failed.
    apngasm.waitForFinished(-1);
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (apngasm.exitStatus() != QProcess::NormalExit || apngasm.exitCode() != 0 || !QFile::exists(path))
        return QStringLiteral("apngasm failed: ") + QString::fromLocal8Bit(apngasm.readAll());
    return QString();
}

} // namespace pictures
