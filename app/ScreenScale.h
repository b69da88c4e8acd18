#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>

// One screen as the X server sees it, with the factor Qt scales it by.
struct ScreenScale {
    QRect nativeGeometry; // X pixels
    qreal ratio = 1.0;    // the screen's device pixel ratio
};

// Maps a pointer position in X pixels to the logical coordinates Qt uses on
// the GUI thread: each screen keeps its top-left corner and shrinks by its
// ratio. Points on no screen use the first one (the primary).
QPoint nativeToLogical(const QPoint &native, const QVector<ScreenScale> &screens);

// Qt's screens as they are now, the primary first. GUI thread only.
QVector<ScreenScale> currentScreens();
