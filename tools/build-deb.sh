#!/bin/sh
# Builds the Debian package in BUILD_DIR (default build-deb) with Debian's
# hardening flags from dpkg-buildflags: fortify, stack protector, relro with
# bindnow, PIE. Our own code keeps -Werror on top of them.
# Extra CMake options go through CMAKE_ARGS, e.g.
#   CMAKE_ARGS='-DRINGCAST_MAINTAINER=Jane Doe <jane@example.org>'
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build-deb"}
cd "$root" # the flags map this folder to "." in the debug paths
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads no CPPFLAGS; the preprocessor's (the fortify level) go in front.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
# The Wayland protocols' generated code is C.
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Given on the command line, so they also replace what an older build dir cached.
# The compile commands let the package check see the flags of every file.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" ${CMAKE_ARGS:+"$CMAKE_ARGS"}
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/ringcast_*.deb
(cd "$build" && cpack -G DEB)
