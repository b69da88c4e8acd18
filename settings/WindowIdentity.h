#pragma once

#include <QIcon>
#include <QString>

// What task bars and menus know the settings window by: the menu entry that
// opens it (data/ringcast-settings.desktop) and the program's icon.
namespace windowidentity {

// The menu entry's file name without ".desktop".
QString desktopFileName();

// data/ringcast.svg, drawn at the usual icon sizes.
QIcon icon();

} // namespace windowidentity
