# Sourced by the scripts of tools/ and bench/. It makes the top of the worktree the
# current directory and sets `top`; it gives the job count, the build trees and their
# configure-once, a virtual display with its Wine session, and the Wine releases.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lib_script=$(readlink -f -- "$0" 2>/dev/null || echo "$0")
cd "$top"

# Parallel jobs for builds and test runs: the CPUs, at most 4 (the machine is shared).
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

# tree_configure NAME: configures build/NAME with its options, unless it has been.
# The trees: native (gcc), sanitize (gcc with ASan and UBSan), tsan (gcc with
# ThreadSanitizer), win32 (MinGW-w64) and fuzz (clang with libFuzzer).
tree_configure() {
    local options
    case $1 in
        native) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
        sanitize) options=(-DCMAKE_BUILD_TYPE=Debug -DTP_SANITIZE=ON) ;;
        tsan) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTP_TSAN=ON) ;;
        win32) options=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
        fuzz) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14
                       -DTP_FUZZ=ON) ;;
        *) echo "lib.sh: no build tree $1" >&2; return 2 ;;
    esac
    if [ ! -f "build/$1/CMakeCache.txt" ]; then
        cmake -S . -B "build/$1" "${options[@]}" >/dev/null
    elif [ -n "$(find . -path ./build -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -newer "build/$1/Makefile" -print -quit)" ]; then
        # A target named on the command line that a changed CMakeLists.txt adds is
        # unknown to the old Makefile, which would fail before it regenerates itself.
        cmake "build/$1" >/dev/null
    fi
}

# tree_build NAME [ARGUMENT...]: configures build/NAME once and builds it with `jobs`
# jobs; the arguments go to `cmake --build` (--target ..., -- ...).
tree_build() {
    local name=$1
    shift
    tree_configure "$name" && cmake --build "build/$name" -j "$jobs" "$@"
}

# display_start: when no display is set, starts a virtual one (Xvfb) on a free number,
# exports DISPLAY and sets display_pid; windows there have no window manager
# (TP_NO_WINDOW_MANAGER, read by tools/wine-run). display_stop ends what it started.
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

# The Wine releases that the Win32 tests run under (tools/wine-release.sh): this
# machine's Wine 8.0 and, as root, Wine 10.0 in the Debian 13 root of tools/wine-root,
# whose view needs root.
wine_releases=(8)
[ "$(id -u)" = 0 ] && wine_releases+=(10)

# wine_release_run RELEASE COMMAND...: runs COMMAND of the Wine release RELEASE (wineserver,
# wine) on that release's prefix.
wine_release_run() {
    local release=$1
    shift
    (TP_WINE_RELEASE=$release; . "$top/tools/wine-release.sh" && WINEPREFIX=$wine_prefix exec "${wine_in[@]}" "$@")
}

# wine_release_name RELEASE: the release's own name for itself, "wine-8.0" or "wine-10.0".
wine_release_name() {
    wine_release_run "$1" wine --version | awk '{ print $1 }'
}

# wine_view_enter ARGUMENT...: runs the script that sourced this file once more, with
# ARGUMENT..., in the view of the Wine 10.0 root (tools/wine-root view), unless it runs
# in one already or Wine 10.0 is not among wine_releases. In the view, the programs of
# both releases, their wine servers and the file systems mounted meanwhile see one
# another; outside it, Wine 10.0's server would not see a mount made after it started.
wine_view_enter() {
    [[ " ${wine_releases[*]} " == *" 10 "* ]] || return 0
    "$top/tools/wine-root" inside && return 0
    exec "$top/tools/wine-root" view "$lib_script" "$@"
}

# wine_session_start [RELEASE...]: a display, and at exit the end of the wine servers of
# the releases given (by default the one TP_WINE_RELEASE names, that of tools/wine-run)
# and of the display (wine_session_end).
wine_session_releases=()
wine_session_end() {
    local release
    for release in "${wine_session_releases[@]}"; do
        wine_release_run "$release" wineserver -k >/dev/null 2>&1 || true
    done
    display_stop
}
wine_session_start() {
    if [ $# -gt 0 ]; then
        wine_session_releases=("$@")
    else
        wine_session_releases=("${TP_WINE_RELEASE:-8}")
    fi
    trap wine_session_end EXIT
    display_start
}
