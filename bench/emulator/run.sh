#!/usr/bin/env bash
# The launcher's emulator runtime against Debian's Chromium playing the same page with the same
# movie from a local server, in alternation: first frame with the movie's colours, PSS of the
# whole process tree while it plays, CPU of the static movie. Runs under a virtual X server of its
# own (the pixel check reads the whole screen).
# Usage: bench/emulator/run.sh [build-dir] [rounds] [cpu-seconds]
# Prints one line per run, each process's CPU share on stderr ("cpu <pid> <type> <%>"), then the
# medians and ratios.
# Needs: chromium (Debian's) and a build with PLIMO_WITH_EMULATOR (for the emulator package and
# plimo-bench-emulator-launcher; without it, PLIMO_EMULATOR_FILES=<the npm package> measures
# Chromium alone).
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
build=${1:-${PLIMO_BUILD_DIR:-build}}
rounds=${2:-5}
cpu=${3:-30}
bin="$repo/$build/bin"
[[ "$build" = /* ]] && bin="$build/bin"

if [ -z "${PLIMO_EMULATOR_BENCH_XVFB:-}" ]; then
    export PLIMO_EMULATOR_BENCH_XVFB=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

for tool in plimo-bench-emulator plimo-bench-emulator-serve plimo-swfwriter; do
    [ -x "$bin/$tool" ] || { echo "build first: $bin/$tool is missing" >&2; exit 1; }
done
command -v chromium > /dev/null || { echo "needs Debian's chromium (apt-get install chromium)" >&2; exit 1; }

scratch=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2> /dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home" APPDATA="$scratch/home/AppData/Roaming" XDG_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CACHE_HOME="$scratch/home/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# The browser's page with the emulator as published (the npm package of the build's npm ci, of one
# at the top, or PLIMO_EMULATOR_FILES): both modules, since this Chromium has the wasm extensions
# (SIMD) and loads the module built for them, where the launcher's engine loads the vanilla one.
www="$scratch/www"
mkdir -p "$www/ruffle"
emulator=
for candidate in "${PLIMO_EMULATOR_FILES:-}" "$bin/../emulator-npm/node_modules/@ruffle-rs/ruffle" \
    "$repo/node_modules/@ruffle-rs/ruffle"; do
    if [ -n "$candidate" ] && [ -f "$candidate/ruffle.js" ]; then
        emulator=$candidate
        break
    fi
done
[ -n "$emulator" ] || { echo "no emulator package: build with PLIMO_WITH_EMULATOR or set PLIMO_EMULATOR_FILES" >&2; exit 1; }
cp "$emulator"/ruffle.js "$emulator"/core.ruffle.*.js "$emulator"/*.wasm "$www/ruffle/"
cp bench/emulator/page.html "$www/"

# A static movie of the game area's size: blue stage, yellow rectangle, at 24 frames per second
# (PLIMO_EMULATOR_BENCH_FPS: the emulator draws every frame of it again, so its CPU follows this).
background='#2060c0'
shape='#f0c020'
"$bin/plimo-swfwriter" stage "$www/stage.swf" 1260x760 "$background" 330,180,600,400 "$shape" \
    "${PLIMO_EMULATOR_BENCH_FPS:-24}"

coproc SERVE { exec "$bin/plimo-bench-emulator-serve" "$www"; }
server=$SERVE_PID
read -r port <&"${SERVE[0]}"
origin="http://127.0.0.1:$port"

chromium_cmd=(chromium --user-data-dir="$scratch/chromium-profile" --no-first-run --no-default-browser-check
              --password-store=basic --window-position=0,0 --window-size=1260,760
              "--app=$origin/page.html?swf=stage.swf")
# As root neither engine can keep its sandbox; both run without it then.
if [ "$(id -u)" = 0 ]; then
    chromium_cmd+=(--no-sandbox)
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
launcher_cmd=()
if [ -x "$bin/plimo-bench-emulator-launcher" ]; then
    launcher_cmd=("$bin/plimo-bench-emulator-launcher" "$origin/stage.swf")
else
    echo "no $bin/plimo-bench-emulator-launcher (built with the emulator runtime): Chromium only" >&2
fi

measure() { # <name> <round> <command...>
    local name=$1 round=$2
    shift 2
    local line
    line=$("$bin/plimo-bench-emulator" --settle 5 --cpu "$cpu" --log "$scratch/$name.log" \
        --picture "$scratch/$name-$round.png" --area 1260x760 "$background" "$shape" -- "$@" \
        2> >(sed "s/^/$name $round /" >&2)) || {
        echo "$name round $round failed; its log:" >&2
        tail -20 "$scratch/$name.log" >&2
        return 1
    }
    echo "$name $round $line"
}

# One discarded run each first: the browser makes its profile, both fill the page cache.
results="$scratch/results"
: > "$results"
measure chromium warm "${chromium_cmd[@]}" > /dev/null
[ ${#launcher_cmd[@]} -gt 0 ] && measure launcher warm "${launcher_cmd[@]}" > /dev/null
for round in $(seq 1 "$rounds"); do
    measure chromium "$round" "${chromium_cmd[@]}" | tee -a "$results"
    [ ${#launcher_cmd[@]} -gt 0 ] && measure launcher "$round" "${launcher_cmd[@]}" | tee -a "$results"
done
[ -n "${PLIMO_EMULATOR_BENCH_PICTURES:-}" ] && cp "$scratch"/*.png "$PLIMO_EMULATOR_BENCH_PICTURES"/

# Medians per side, then the launcher over Chromium.
awk '
function median(list, n,   i, j, t, a) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
    side = $1; sides[side] = 1
    for (f = 3; f <= NF; f++) { split($f, kv, "="); values[side, kv[1]] = values[side, kv[1]] " " kv[2] }
}
END {
    split("frame_ms launch_frame_ms pss_mib pss_end_mib cpu_percent processes", keys, " ")
    printf "%-16s %10s %10s\n", "median", "chromium", "launcher"
    for (k = 1; k <= 6; k++) {
        c = median(values["chromium", keys[k]]); l = ("launcher" in sides) ? median(values["launcher", keys[k]]) : "-"
        m[keys[k]] = l
        printf "%-16s %10s %10s\n", keys[k], c, l
        cm[keys[k]] = c
    }
    if ("launcher" in sides) {
        printf "first frame launcher/chromium %.2f (goal <= 1)\n", m["frame_ms"] / cm["frame_ms"]
        printf "PSS launcher/chromium %.2f (goal <= 0.8)\n", m["pss_mib"] / cm["pss_mib"]
        printf "static CPU launcher %.1f %% of one core (goal <= 10)\n", m["cpu_percent"]
    }
}' "$results"
