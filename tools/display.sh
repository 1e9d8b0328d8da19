# Sourced by the scripts that need a display: when none is set, display_start starts a
# virtual one (Xvfb) on a free number, exports DISPLAY and sets display_pid; windows
# there have no window manager (TP_NO_WINDOW_MANAGER, read by tools/wine-run).
display_pid=
display_start() {
    [ -n "${DISPLAY:-}" ] && return 0
    local n
    for n in $(seq 90 140); do
        { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        display_pid=$!
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
        export DISPLAY=":$n"
        export TP_NO_WINDOW_MANAGER=1
        return 0
    done
    echo "no free display number for Xvfb" >&2
    return 1
}
display_stop() {
    [ -n "$display_pid" ] && kill "$display_pid" >/dev/null 2>&1
    display_pid=
    true
}
