#pragma once

#include <QPoint>

#include <optional>

namespace x11 {

// The pointer in X pixels, on X screen `group` in Qt's numbering
// (qtScreenGroup()).
struct NativePointer {
    QPoint position;
    int group = 0;
};

// GUI thread: one QueryPointer round trip on Qt's connection, the one
// QCursor::pos() makes. Empty without X or without an answer.
std::optional<NativePointer> pointerOnQtConnection();

} // namespace x11
