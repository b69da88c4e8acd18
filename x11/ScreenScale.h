#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>

class QScreen;

// One screen as the X server sees it, with the factor Qt scales it by.
struct ScreenScale {
    QRect nativeGeometry; // X pixels
    qreal ratio = 1.0;    // the screen's device pixel ratio
};

// Maps a pointer position in X pixels to the logical coordinates Qt uses on
// the GUI thread: each screen keeps its top-left corner and shrinks by its
// ratio. Points on no screen use the first one (the primary).
QPoint nativeToLogical(const QPoint &native, const QVector<ScreenScale> &screens);

// Qt's screens of one X screen as they are now, the primary first. X screens
// are counted as Qt orders them: 0 is the connection's default screen, the
// others follow in the server's order (qtScreenGroup() gives the number).
// GUI thread only.
QVector<ScreenScale> currentScreens(int group = 0);
// The Qt screen whose native geometry holds `native` on that X screen; the
// group's primary when none does, null when Qt knows no such X screen.
QScreen *screenAt(const QPoint &native, int group);

// Qt's number for X screen `screen` of a display whose default is `defaultScreen`.
int qtScreenGroup(int screen, int defaultScreen);
