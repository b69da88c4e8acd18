#include "WindowIdentity.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Resources of a static library reach the program only if something refers
// to them; Q_INIT_RESOURCE must be called outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(ringcast);
}

namespace windowidentity {

QString desktopFileName()
{
    return QStringLiteral("ringcast-settings");
}

QIcon icon()
{
    // Drawn here rather than left to Qt's SVG icon plugin, which is loaded
    // only if installed: the package's dependencies then cover it.
    initResources();
    QSvgRenderer renderer(QStringLiteral(":/ringcast/ringcast.svg"));
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace windowidentity
