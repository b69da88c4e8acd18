#!/bin/sh
# Runs one command against a private Xvfb, with its own configuration folder,
# so parallel tests never share a display or touch the user's settings.
# Usage: [XVFB_OPTS='-screen 0 WxHxD ...'] run-with-xvfb.sh command...
set -eu
xvfb_opts="${XVFB_OPTS:--screen 0 1280x1024x24}"
tmp=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT INT TERM
mkfifo "$tmp/displayfd"
# shellcheck disable=SC2086
Xvfb -noreset -nolisten tcp -displayfd 3 $xvfb_opts 3>"$tmp/displayfd" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
read -r display <"$tmp/displayfd" || { cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"
export XDG_CONFIG_HOME="$tmp/config"
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
"$@"
