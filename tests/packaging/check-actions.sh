#!/bin/sh
# Runs the menu entry's command and its actions as a launcher does, from the
# entry itself, with the built program first on PATH, on the X server that
# run-with-xvfb.sh started: the entry starts ringcast, "Find the pointer
# now" makes the running copy play and ends with status 0, "Settings" opens
# the settings dialog, which Escape closes.
# Usage: run-with-xvfb.sh check-actions.sh MENU_ENTRY PROGRAM_DIR
set -eu
entry=$1
PATH=$2:$PATH
export PATH QT_MESSAGE_PATTERN=
tmp=$(mktemp -d)
pids=
trap 'kill $pids 2>/dev/null || true; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; cat "$tmp"/*.log; exit 1; }
exec_of() { awk -v group="[$1]" '/^\[/ { inside = ($0 == group) } inside && /^Exec=/ { print substr($0, 6) }' "$entry"; }
# Waits of up to 10 s, longer under the sanitizers.
tries=$((100 * ${RINGCAST_TEST_SLOWDOWN:-1}))
# Up to the wait for a line in a log.
wait_for() {
    for _ in $(seq $tries); do
        grep -q "$2" "$1" && return 0
        sleep 0.1
    done
    return 1
}

main=$(exec_of "Desktop Entry") locate=$(exec_of "Desktop Action locate") settings=$(exec_of "Desktop Action settings")
[ "$main" = ringcast ] && [ "$locate" = "ringcast --locate" ] && [ "$settings" = "ringcast --settings" ] \
    || fail "unexpected commands: \"$main\", \"$locate\", \"$settings\""

env -u DBUS_SESSION_BUS_ADDRESS $main 2>"$tmp/main.log" &
pids=$!
wait_for "$tmp/main.log" "Ringcast started" || fail "the entry's command did not start ringcast"

status=0
$locate 2>"$tmp/locate.log" || status=$?
[ $status -eq 0 ] || fail "\"$locate\" ended with status $status"
wait_for "$tmp/main.log" "^Animation started at position" || fail "\"$locate\" did not make the running copy play"
grep -q "^Animation started" "$tmp/locate.log" && fail "\"$locate\" played itself beside the running copy"

$settings 2>"$tmp/settings.log" &
dialog=$!
pids="$pids $dialog"
window=
for _ in $(seq $tries); do
    window=$(xdotool search --onlyvisible --name '^Ringcast Settings$' 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "\"$settings\" opened no settings dialog"
xdotool windowfocus --sync "$window"
xdotool key Escape
for _ in $(seq $tries); do kill -0 "$dialog" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$dialog" 2>/dev/null || fail "Escape did not close the settings dialog"
status=0
wait "$dialog" || status=$?
[ $status -eq 0 ] || fail "\"$settings\" ended with status $status"
echo "check-actions.sh: the entry starts ringcast, its actions play the animation and open the settings"
