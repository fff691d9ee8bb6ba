#!/bin/sh
# The program, sent SIGTERM while it runs, ends by itself with status 0.
set -u
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
# A runtime folder of its own, so that a Sorv already running for this user is not the one asked.
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=offscreen
"$program" &
pid=$!
sleep 2
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "sorv ended with status $status after SIGTERM"; exit 1; }
echo "sorv ended with status 0 after SIGTERM"
