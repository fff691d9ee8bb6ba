#!/bin/sh
# Without a display, or with a platform plugin that cannot start, the program says so in one line on stderr
# and ends with status 1, instead of aborting.
set -u
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
fail=0
# A Wayland session's socket that is no Wayland display: Qt's plugin finds it and fails to connect.
: >"$home/run/wayland-silent"
# No display named at all; one named that nobody serves; a Wayland session whose socket is gone; one whose
# socket answers nothing; a platform plugin that does not exist.
for setting in "DISPLAY=" "DISPLAY=:4093" "WAYLAND_DISPLAY=wayland-gone" "WAYLAND_DISPLAY=wayland-silent" \
    "QT_QPA_PLATFORM=nosuchplatform"; do
    status=0
    env -u DISPLAY "$setting" "$program" >"$home/out" 2>"$home/err" || status=$?
    lines=$(wc -l <"$home/err")
    if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q "graphical session" "$home/err"; then
        echo "$setting: status $status, stderr:"; cat "$home/err"; fail=1
    else
        echo "$setting: status 1, stderr: $(cat "$home/err")"
    fi
done
exit $fail
