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

. "$(dirname "$0")/wine-common.sh"

if [ "${4:-}" = --remove ]; then
    [ -d "$prefix" ] || exit 0
    stop_wineserver
    rm -rf "$prefix"
    exit 0
fi

[ -d "$prefix" ] && stop_wineserver
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
work=$(mktemp -d "${TMPDIR:-/tmp}/plimo-wineprefix.XXXXXX")
cleanup() {
    stop_wineserver
    stop_private_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
start_private_xvfb wine-test-prefix

started=$(date +%s%N)
"$wine64" wineboot -i >/dev/null 2>&1
"$wineserver" -w
[ -f "$prefix/system.reg" ] || { echo "wine-test-prefix: wineboot made no prefix at $prefix" >&2; exit 1; }
echo "wine-test-prefix: $prefix ready in $((($(date +%s%N) - started) / 1000000)) ms"
