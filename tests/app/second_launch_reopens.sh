#!/bin/sh
# A second launch while Sorv runs asks the running one to open its panel and ends with status 0, the
# running one carries on; of two launched at the same moment, exactly one keeps running.
set -u
program=$1
home=$(mktemp -d)
run="$home/run"
mkdir -m 700 "$run"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$run" \
    QT_QPA_PLATFORM=offscreen

# Starts the program in the background as NAME; NAME.pid holds its pid, NAME.status its exit status once it ends.
launch() {
    ("$program" >/dev/null 2>&1 &
     echo $! >"$home/$1.pid"
     wait $!
     echo $? >"$home/$1.status") &
    while [ ! -s "$home/$1.pid" ]; do sleep 0.05; done
}
pid_of() { cat "$home/$1.pid"; }
ended() { [ -s "$home/$1.status" ]; }
status_of() { cat "$home/$1.status"; }
# Polls for up to 15 s.
wait_for() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt 300 ] || return 1
        sleep 0.05
    done
}
stop() {
    kill -TERM "$(pid_of "$1")" 2>/dev/null
    wait_for ended "$1"
}
fail() {
    echo "$1"
    for name in first a b; do
        [ -s "$home/$name.pid" ] && ! ended "$name" && kill -KILL "$(pid_of "$name")" 2>/dev/null
    done
    exit 1
}
trap 'wait; rm -rf "$home"' EXIT

launch first
wait_for test -S "$run/sorv.socket" || fail "the first launch never listened"
status=0
timeout 15 "$program" >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second launch ended with status $status"
ended first && fail "the first launch ended when the second came"
stop first || fail "the first launch did not end on SIGTERM"
[ "$(status_of first)" -eq 0 ] || fail "the first launch ended with status $(status_of first)"

launch a
launch b
one_ended() { ended a || ended b; }
wait_for one_ended || fail "neither of two launches at the same moment ended"
if ended a; then gone=a kept=b; else gone=b kept=a; fi
[ "$(status_of "$gone")" -eq 0 ] || fail "the launch that gave way ended with status $(status_of "$gone")"
# The one kept answers a further launch, which therefore ends at once.
status=0
timeout 15 "$program" >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a launch after the race ended with status $status"
ended "$kept" && fail "both launches at the same moment ended"
stop "$kept" || fail "the remaining launch did not end on SIGTERM"
echo "a second launch gave way to the running one"
