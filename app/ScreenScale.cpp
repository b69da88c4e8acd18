/*
 * Takes a snapshot of Qt's screens as plain values and uses it to turn X pixels into Qt's logical
 * coordinates, so the conversion itself needs no Qt GUI object.
 */
#include "ScreenScale.h"

#include <QGuiApplication>
#include <QScreen>

QVector<ScreenScale> currentScreens()
{
    QVector<ScreenScale> result;
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        // Qt keeps a scaled screen's top-left corner and divides its size.
        const qreal ratio = screen->devicePixelRatio();
        const QRect logical = screen->geometry();
        const ScreenScale scale{QRect(logical.topLeft(), logical.size() * ratio), ratio};
        if (screen == primary)
            result.prepend(scale);
        else
            result.append(scale);
    }
    return result;
}

QPoint nativeToLogical(const QPoint &native, const QVector<ScreenScale> &screens)
{
    if (screens.isEmpty())
        return native;
    const ScreenScale *screen = &screens.first();
    // The first match wins, so where screens overlap the primary's ratio applies.
    for (const ScreenScale &candidate : screens)
        if (candidate.nativeGeometry.contains(native)) {
            screen = &candidate;
            break;
        }
    const QPoint origin = screen->nativeGeometry.topLeft();
    // With origin (1920, 0) and ratio 2, native (2120, 100) is offset by (200, 100) and becomes
    // (2020, 50).
    return origin + (native - origin) / screen->ratio;
}
