#!/usr/bin/env bash
# Makes the Wine prefix the launcher's wine tests play in, as a player's prefix is made (a first
# wineboot, nothing else set), or with --remove ends its Wine server and removes it:
#
#   wine-test-prefix.sh WINE64 WINESERVER PREFIX [--remove]
#
# A fresh prefix takes Wine many seconds; the tests then start their programs in a ready one.
set -euo pipefail
wine64=$1 wineserver=$2 prefix=$3
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ "${4:-}" = --remove ]; then
    [ -d "$prefix" ] || exit 0
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    rm -rf "$prefix"
    exit 0
fi

[ -d "$prefix" ] && { "$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; }
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
work=$(mktemp -d "${TMPDIR:-/tmp}/plimo-wineprefix.XXXXXX")
xvfb_pid=''
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# An X server of its own: the Wine services started here must not hold on to a display of a test.
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null; }
xvfb_pid=$XVFB_PID
display=''
read -r -t 30 display <&"${XVFB[0]}" || true
[ -n "$display" ] || { echo "wine-test-prefix: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display
unset XAUTHORITY

started=$(date +%s%N)
"$wine64" wineboot -i >/dev/null 2>&1
"$wineserver" -w
[ -f "$prefix/system.reg" ] || { echo "wine-test-prefix: wineboot made no prefix at $prefix" >&2; exit 1; }
echo "wine-test-prefix: $prefix ready in $((($(date +%s%N) - started) / 1000000)) ms"
