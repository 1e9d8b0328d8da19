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

# shellcheck disable=SC2086
"$tools/tp_benchrun" --top "$top" --trees "$top/$trees" --bench "$top/$tools/tp_bench" \
    --floor "$top/$tools/tp_floor" --rounds "$rounds" --scale "$scale" --doc "$doc" $groups
