// Renders the README's pictures: each effect and ring style as an animated
// PNG, drawn frame by frame by the overlay's own painting code, and a
// screenshot of the settings dialog. See tools/pictures.sh.
#include "overlay/Ringcast.h"
#include "settings/SettingsDialog.h"
#include "tools/pictures/Frames.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtDebug>

namespace {

struct Picture {
    const char *name;
    int effect;
    int colorMode;
    bool outline = true;
    bool still = false;
};

const Picture kPictures[] = {
    {"rings-white", animation::Rings, 0}, {"rings-red", animation::Rings, 1},
    {"rings-rainbow", animation::Rings, 2}, {"burst", animation::Burst, 1},
    {"fountain", animation::Fountain, 1},
    {"rings-white-no-outline", animation::Rings, 0, false},
    {"still-ring", animation::Rings, 0, true, true},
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

bool renderEffects(const QDir &out)
{
    for (const Picture &picture : kPictures) {
        const QList<QImage> frames = pictures::effectFrames(picture.effect, picture.colorMode, picture.outline, picture.still);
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

// Needs DISPLAY: run under tests/run-with-xvfb.sh. The dialog that
// "ringcast --settings" shows, as the X server shows it.
bool screenshotDialog(const QDir &out)
{
    SettingsDialog dialog;
    dialog.show();
    QEventLoop wait;
    QTimer::singleShot(500, &wait, &QEventLoop::quit); // let it map and paint
    wait.exec();
    const QRect area = dialog.frameGeometry();
    const QPixmap shot = dialog.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    shot.save(&buffer, "PNG");
    return writeFile(out.filePath("settings-dialog.png"), bytes);
}

} // namespace

int main(int argc, char **argv)
{
    // Never the user's settings: the defaults, and the colour modes written here.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const bool effects = argc > 1 && qstrcmp(argv[1], "effects") == 0;
    if (effects)
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the effects draw off screen only
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("default.debug=false"); // the overlay's own lines
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != "effects" && args[1] != "dialog")) {
        qWarning() << "usage: ringcast_pictures effects|dialog OUTPUT_FOLDER";
        return 2;
    }
    const QDir out(args[2]);
    const bool ok = effects ? renderEffects(out) : screenshotDialog(out);
    return ok ? 0 : 1;
}
