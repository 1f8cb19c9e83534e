#!/usr/bin/env bash
# Runs a Win32 program under Wine in a private prefix in a temporary folder, on an X server of its
# own, and removes both afterwards:
#
#   run-under-wine.sh WINE64 WINESERVER PROGRAM.exe [ARGS...]
#
# An argument "unix:PATH" reaches the program as the Windows path of PATH.
set -euo pipefail
wine64=$1 wineserver=$2 program=$3
shift 3

work=$(mktemp -d "${TMPDIR:-/tmp}/plimo-wine.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
. "$(dirname "$0")/wine-common.sh"
cleanup() {
    stop_wineserver
    stop_private_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
start_private_xvfb run-under-wine

started=$(date +%s%N)
"$wine64" wineboot -i >/dev/null 2>&1
# No window manager runs here: without this Wine waits two seconds for one at every hide.
"$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
echo "run-under-wine: prefix ready in $((($(date +%s%N) - started) / 1000000)) ms"

args=()
for arg in "$@"; do
    case $arg in
    unix:*) path=$(realpath -m "${arg#unix:}"); args+=("Z:${path//\//\\}") ;;
    *) args+=("$arg") ;;
    esac
done
started=$(date +%s%N)
status=0
"$wine64" "$program" "${args[@]}" || status=$?
echo "run-under-wine: program ran in $((($(date +%s%N) - started) / 1000000)) ms, exit $status"
exit "$status"
