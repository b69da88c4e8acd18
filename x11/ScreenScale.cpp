#include "x11/ScreenScale.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

ScreenScale scaleOf(const QScreen &screen)
{
    // Qt keeps a scaled screen's top-left corner and divides its size.
    const qreal ratio = screen.devicePixelRatio();
    const QRect logical = screen.geometry();
    return {QRect(logical.topLeft(), logical.size() * ratio), ratio};
}

// One list per X screen (a Qt virtual desktop): the primary's first, the
// others in the order Qt lists them, which is the server's.
QVector<QList<QScreen *>> screenGroups()
{
    QVector<QList<QScreen *>> groups;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        groups.append(primary->virtualSiblings());
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        const bool known = std::any_of(groups.cbegin(), groups.cend(),
                                       [screen](const QList<QScreen *> &group) { return group.contains(screen); });
        if (!known)
            groups.append(screen->virtualSiblings());
    }
    return groups;
}

// The group's screens, its primary first: the primary screen itself on the
// default X screen, the first one Qt lists on the others.
QList<QScreen *> groupScreens(int group)
{
    const QVector<QList<QScreen *>> groups = screenGroups();
    if (group < 0 || group >= groups.size())
        return {};
    QList<QScreen *> screens = groups[group];
    QScreen *primary = QGuiApplication::primaryScreen();
    if (screens.removeOne(primary))
        screens.prepend(primary);
    return screens;
}

} // namespace

QVector<ScreenScale> currentScreens(int group)
{
    QVector<ScreenScale> result;
    const QList<QScreen *> screens = groupScreens(group);
    for (const QScreen *screen : screens)
        result.append(scaleOf(*screen));
    return result;
}

QScreen *screenAt(const QPoint &native, int group)
{
    const QList<QScreen *> screens = groupScreens(group);
    for (QScreen *screen : screens)
        if (scaleOf(*screen).nativeGeometry.contains(native))
            return screen;
    return screens.isEmpty() ? nullptr : screens.first();
}

int qtScreenGroup(int screen, int defaultScreen)
{
    if (screen == defaultScreen)
        return 0;
    return screen < defaultScreen ? screen + 1 : screen;
}

QPoint nativeToLogical(const QPoint &native, const QVector<ScreenScale> &screens)
{
    if (screens.isEmpty())
        return native;
    const ScreenScale *screen = &screens.first();
    for (const ScreenScale &candidate : screens)
        if (candidate.nativeGeometry.contains(native)) {
            screen = &candidate;
            break;
        }
    const QPoint origin = screen->nativeGeometry.topLeft();
    return origin + (native - origin) / screen->ratio;
}
