#!/usr/bin/env bash
# The Wine prefix the windows tests install the launcher into: a first wineboot, no window
# manager, and fonts for the names Windows has and a fresh prefix lacks (Qt would fall back to a
# serif face, and to a math font for Vietnamese letters):
#
#   windows-test-prefix.sh WINE64 WINESERVER PREFIX [--remove]
set -euo pipefail
here=$(dirname "$0")
bash "$here/../win32/wine-test-prefix.sh" "$@"
[ "${4:-}" = --remove ] && exit 0
wine64=$1 wineserver=$2
# Wine links the user's Desktop and Documents to $HOME: folders of the prefix's own instead, so
# that the installer's shortcuts stay inside it.
for link in "$3"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    rm "$link" && mkdir "$link"
done
export WINEPREFIX=$3 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
. "$here/../win32/wine-common.sh"
trap 'stop_wineserver; stop_private_xvfb' EXIT
start_private_xvfb windows-test-prefix
reg() { "$wine64" reg add "$@" /f >/dev/null; }
reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d N
for face in Tahoma 'Segoe UI' 'Segoe UI Semibold' 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif'; do
    reg 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d 'DejaVu Sans'
done
reg 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans'
reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /d 'Liberation Serif'
