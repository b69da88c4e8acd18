#!/bin/sh
# Two monitors scaled differently: the private server runs two Xinerama
# screens, a small primary and a large second one (see CMakeLists.txt).
set -eu
export QT_SCREEN_SCALE_FACTORS='1.5;2'
exec "$@"
