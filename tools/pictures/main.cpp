// Renders the README's pictures: each effect and ring style as an animated
// PNG, drawn frame by frame by the overlay's own painting code, and a
// screenshot of the settings dialog. See tools/pictures.sh.
#include "Frames.h"
#include "Ringcast.h"
#include "TestSupport.h"
#include "XSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QtDebug>

namespace {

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
        const QList<QImage> frames = pictures::effectFrames(config, picture.effect, picture.colorMode);
        const int first = pictures::showcaseFrame(frames);
        const QString path = out.filePath(QString(picture.name) + ".png");
        const QString error = pictures::writeApng(pictures::startingAt(frames, first), pictures::kFrameDelayMs, path);
        if (!error.isEmpty()) {
            qWarning() << "cannot write" << path << error;
            return false;
        }
        qInfo() << "wrote" << path << QFileInfo(path).size() << "bytes," << frames.size() << "frames from frame" << first;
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
