#!/usr/bin/env bash
# `make bench`: builds the native benchmark tools, makes the benchmark trees that are
# missing (under build/bench/), then times our run against diff -rqs, rsync -rcn and
# the floor and writes docs/benchmarks.md.
#
# Environment:
#   BENCH_ROUNDS  rounds per case (default 9)
#   BENCH_CASES   groups to run (default: many-small large disjoint mixed)
#   BENCH_SCALE   divide every count and size by this, for a trial on small trees;
#                 the trees then go under build/bench/scale-N/ and the table into
#                 build/bench/scale-N/benchmarks.md, docs/ stays untouched
#   BENCH_WINE    0 skips the runs under Wine (default 1)
#   BENCH_WINE_SCALE   the many-small tree of the Wine runs is divided by this
#                 (default 10: 5,000 pairs)
#   BENCH_WINE_ROUNDS  rounds of the Wine comparison and of the held read (default 9:
#                 single runs under Wine on a shared machine stray by a fifth)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

rounds=${BENCH_ROUNDS:-9}
groups=${BENCH_CASES:-many-small large disjoint mixed}
scale=${BENCH_SCALE:-1}

if ! command -v rsync >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "bench: installing rsync"
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq rsync >/dev/null 2>&1 ||
            { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq rsync >/dev/null; }
    else
        echo "bench: rsync is missing; run as root:" >&2
        echo "  sudo apt-get install -y rsync" >&2
        exit 1
    fi
fi
if ! diff --version 2>/dev/null | grep -q 'GNU diffutils'; then
    echo "bench: GNU diff is missing; run as root: apt-get install -y diffutils" >&2
    exit 1
fi

[ -f build/native/CMakeCache.txt ] || cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j 2 --target tp_bench tp_treegen tp_floor tp_benchrun
tools=build/native/bench

if [ "$scale" = 1 ]; then
    trees=build/bench
    doc=docs/benchmarks.md
else
    trees=build/bench/scale-$scale
    doc=$trees/benchmarks.md
fi
mkdir -p "$trees" "$(dirname "$doc")"

cases=()
for g in $groups; do
    case $g in
        disjoint) cases+=(disjoint-20k disjoint-40k) ;;
        *) cases+=("$g") ;;
    esac
done
"$tools/tp_treegen" --scale "$scale" "$trees" "${cases[@]}"

# The Win32 program under Wine: a many-small run through TwinPurger.exe's real windows
# against the same run of the Win32 engine on a silent display, round by round, and the
# display trees once each through both, for the cost of each display operation.
wine_args=()
if [ "${BENCH_WINE:-1}" = 1 ]; then
    wine_scale=${BENCH_WINE_SCALE:-10}
    wine_rounds=${BENCH_WINE_ROUNDS:-9}
    toolchain="$top/cmake/mingw-i686.cmake"
    [ -f build/win32/CMakeCache.txt ] ||
        cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build/win32 -j 2 --target TwinPurger hosted_tests
    [ -f build/bench-win32/CMakeCache.txt ] ||
        cmake -S bench/wine -B build/bench-win32 -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build/bench-win32 -j 2
    cp build/win32/TwinPurger.exe build/bench-win32/TwinPurger.exe
    wine_trees=build/bench/scale-$wine_scale
    [ "$wine_scale" = 1 ] && wine_trees=build/bench
    mkdir -p "$wine_trees"
    "$tools/tp_treegen" --scale "$wine_scale" "$wine_trees" many-small
    "$tools/tp_treegen" build/bench display-empty display-titles display-sizes display-contents display-same

    export TP_WINEPREFIX="$top/build/wineprefix"
    xvfb_pid=
    wine_cleanup() {
        WINEPREFIX="$TP_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
        [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1
        true
    }
    trap wine_cleanup EXIT
    if [ -z "${DISPLAY:-}" ]; then
        for n in $(seq 90 140); do
            [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
            xvfb_pid=$!
            for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
            export DISPLAY=":$n"
            # No window manager on it: windows are left unmanaged (tools/wine-run).
            export TP_NO_WINDOW_MANAGER=1
            break
        done
    fi
    winpath() { printf 'Z:%s\\' "$(printf '%s' "$top/$1" | tr / '\\')"; }
    run_folder=$(winpath build/bench-win32/run)
    engine() { tools/wine-run build/bench-win32/tp_bench.exe "$(winpath "$1/source")" "$(winpath "$1/target")" | awk '$1 == "wall_s" {print $2}'; }
    window() { tools/wine-run build/bench-win32/tp_guibench.exe "$(winpath "$1/source")" "$(winpath "$1/target")" "$run_folder" | awk '$1 == "window_s" {print $2}'; }
    wine_out=build/bench/wine-results.txt
    : > "$wine_out.tmp"
    echo "== wine: many-small divided by $wine_scale: warm-up"
    engine "$wine_trees/many-small" >/dev/null
    window "$wine_trees/many-small" >/dev/null
    for r in $(seq "$wine_rounds"); do
        if [ $((r % 2)) = 1 ]; then e=$(engine "$wine_trees/many-small"); w=$(window "$wine_trees/many-small")
        else w=$(window "$wine_trees/many-small"); e=$(engine "$wine_trees/many-small"); fi
        # The empty run through the windows, once per round too.
        z=$(window build/bench/display-empty)
        [ -n "$e" ] && [ -n "$w" ] && [ -n "$z" ] || { echo "bench: a run under Wine failed" >&2; exit 1; }
        echo "== wine: round $r of $wine_rounds: engine $e window $w empty window $z"
        echo "round $e $w $z" >> "$wine_out.tmp"
    done
    for c in empty titles sizes contents same; do
        e=$(engine "build/bench/display-$c"); w=$(window "build/bench/display-$c")
        [ -n "$e" ] && [ -n "$w" ] || { echo "bench: a run under Wine failed" >&2; exit 1; }
        echo "== wine: display-$c: engine $e window $w"
        echo "display-$c $e $w" >> "$wine_out.tmp"
    done
    # The real windows in a test program of their own, over a read held 5 s: what the
    # window's answers took meanwhile.
    for r in $(seq "$wine_rounds"); do
        held=$(cd build/win32/tests/gui && TP_HELD_READ_MS=5000 "$top/tools/wine-run" ./hosted_tests.exe \
            --gtest_filter='HeldReadTest.*' | awk '$1 == "held_read" {print $3, $5, $7, $9, $11}')
        [ -n "$held" ] || { echo "bench: the held-read run under Wine failed" >&2; exit 1; }
        echo "== wine: held read, round $r of $wine_rounds: held, paint, move, press, stop ms $held"
        echo "held $held" >> "$wine_out.tmp"
    done
    mv "$wine_out.tmp" "$wine_out"
    wine_cleanup
    trap - EXIT
    wine_args=(--wine "$wine_out" --wine-scale "$wine_scale")
fi

# shellcheck disable=SC2086
"$tools/tp_benchrun" --top "$top" --trees "$top/$trees" --bench "$top/$tools/tp_bench" \
    --floor "$top/$tools/tp_floor" --rounds "$rounds" --scale "$scale" --doc "$doc" "${wine_args[@]}" $groups
