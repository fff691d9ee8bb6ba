#!/bin/sh
# In a KDE session whose kdeglobals is a FIFO that nobody writes, the program still starts: it shows its
# tray icon (its status notifier item comes on the bus) and ends on SIGTERM with status 0.
set -u
program=$1
home=$(mktemp -d)
mkdir -m 700 "$home/run"
mkdir -p "$home/config" "$home/xdg"
mkfifo "$home/config/kdeglobals"
xvfb=""
cleanup() {
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

# An X server of the test's own, on a display number it picks itself.
exec 3>"$home/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
tries=0
until [ -s "$home/display" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || { echo "Xvfb did not start"; exit 1; }
    sleep 0.05
done

export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CONFIG_DIRS="$home/xdg" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home/run" DISPLAY=":$(cat "$home/display")" XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY
dbus-run-session -- sh -c '
    "$1" >/dev/null 2>&1 &
    pid=$!
    tries=0
    until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.ListNames 2>/dev/null | grep -q "org.kde.StatusNotifierItem-$pid-"; do
        tries=$((tries + 1))
        if [ "$tries" -ge 600 ]; then
            kill -KILL "$pid"
            echo "sorv showed no tray icon within 30 s"
            exit 1
        fi
        sleep 0.05
    done
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { echo "sorv ended with status $status after SIGTERM"; exit 1; }
    echo "sorv started and ended with status 0"
' sh "$program"
