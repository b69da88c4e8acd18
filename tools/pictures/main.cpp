// Renders the README's pictures: each effect and ring style as an animated
// PNG, drawn frame by frame by the overlay's own painting code, and a
// screenshot of the settings dialog. See tools/pictures.sh.
#include "Apng.h"
#include "Ringcast.h"
#include "TestSupport.h"
#include "XSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPainter>
#include <QPolygon>
#include <QRandomGenerator>
#include <QThread>
#include <QtDebug>

namespace {

constexpr int kTicksPerFrame = 2; // every other 16 ms tick keeps the files small
const QColor kDesktop(0x3b, 0x42, 0x52);

struct Picture {
    const char *name;
    int effect;
    int colorMode;
};

const Picture kPictures[] = {
    {"rings-white", Ringcast::Rings, 0}, {"rings-red", Ringcast::Rings, 1},
    {"rings-rainbow", Ringcast::Rings, 2}, {"burst", Ringcast::Burst, 1},
    {"fountain", Ringcast::Fountain, 1},
};

// An arrow pointer with its tip where the overlay's pointer is.
void drawPointer(QPainter &painter, QPoint tip)
{
    QPolygon arrow({{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 19}, {7, 12}, {12, 12}});
    arrow.translate(tip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::white);
    painter.drawPolygon(arrow);
}

QImage frame(Ringcast &overlay)
{
    QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(kDesktop);
    overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QPainter painter(&image);
    drawPointer(painter, QPoint(overlay.width() / 2, overlay.height() / 2));
    return image.convertToFormat(QImage::Format_RGB32);
}

// Starts with the first seed whose draw gives the wanted effect, so every run
// makes the same pictures.
void startWithEffect(Ringcast &overlay, QRandomGenerator &random, int effect)
{
    for (quint32 seed = 1;; ++seed) {
        random.seed(seed);
        overlay.startAnimation(QPoint(100, 100));
        if (overlay.effect() == effect)
            return;
    }
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qWarning() << "cannot write" << path;
        return false;
    }
    qInfo() << "wrote" << path << bytes.size() << "bytes";
    return true;
}

bool renderEffects(const testsupport::TempConfig &config, const QDir &out)
{
    for (const Picture &picture : kPictures) {
        config.write("[General]\ncolorMode=" + QByteArray::number(picture.colorMode) + "\n");
        Ringcast overlay;
        QRandomGenerator random;
        qint64 now = 0;
        overlay.setRandomGenerator(&random);
        overlay.setClock([&now] { return now += 20000; }); // every start draws anew
        startWithEffect(overlay, random, picture.effect);
        QList<QImage> frames;
        for (int tick = 0; overlay.animating(); ++tick) {
            if (tick % kTicksPerFrame == 0)
                frames.append(frame(overlay));
            overlay.updateAnimation();
        }
        if (!writeFile(out.filePath(QString(picture.name) + ".png"),
                       apng::encode(frames, 16 * kTicksPerFrame)))
            return false;
    }
    return true;
}

// Needs DISPLAY: run under tests/run-with-xvfb.sh.
bool screenshotDialog(const QDir &out)
{
    xsupport::XConnection x;
    if (!x.ok()) {
        qWarning() << "no X display";
        return false;
    }
    testsupport::RingcastProcess dialog({"--settings"}, {"QT_QPA_PLATFORM"});
    const auto window = x.waitForWindow("Ringcast Settings", 10000);
    if (!window) {
        qWarning() << "the settings dialog did not appear";
        return false;
    }
    QThread::msleep(500); // let it paint
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    x.grab(window->geometry).save(&buffer, "PNG");
    return writeFile(out.filePath("settings-dialog.png"), bytes);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen"); // this process draws off screen only
    testsupport::TempConfig config;          // never the user's settings
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("default.debug=false"); // the overlay's own lines
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != "effects" && args[1] != "dialog")) {
        qWarning() << "usage: ringcast_pictures effects|dialog OUTPUT_FOLDER";
        return 2;
    }
    const QDir out(args[2]);
    const bool ok = args[1] == "effects" ? renderEffects(config, out) : screenshotDialog(out);
    return ok ? 0 : 1;
}
