# What the Wine test scripts share; sourced by them, with $wineserver set.

# Ends the Wine server of $WINEPREFIX and waits until it has gone.
stop_wineserver() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
}

# An X server of the script's own as DISPLAY: Wine's services, activation and focus calls never
# reach a display the tests share. $1 names the script in its message.
xvfb_pid=''
start_private_xvfb() {
    coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null; }
    xvfb_pid=$XVFB_PID
    local display=''
    read -r -t 30 display <&"${XVFB[0]}" || true
    [ -n "$display" ] || { echo "$1: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$display
    unset XAUTHORITY
}

stop_private_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
