#!/usr/bin/env bash
# `make bench`: builds the benchmark programs, makes the benchmark trees that are missing
# (under build/bench/), then bench/benchrun.py times our run against diff -rqs, rsync
# -rcn, the floor of one thread and of as many threads as our workers, the run alone and
# the run one file at a time, on a million pairs too, with deletion, and (as root) with
# the page cache dropped before every run; and under Wine the Win32 run through the real
# windows and alone, against a plain Win32 program, at three sizes, the lists' memory, the
# empty run through the windows and their answers while a read is held; and writes
# docs/benchmarks.md. Never part of `make test`.
#
# Environment:
#   BENCH_ROUNDS  rounds per case (default 9)
#   BENCH_CASES   groups to run (default: many-small large disjoint mixed million
#                 messages network stats); the paired and cold rounds need many-small
#                 and mixed, the run with deletion many-small. network: a copy of
#                 /usr/share/doc/git on this disk against the same copy (a few files
#                 changed) served by an sshd of the bench's own on 127.0.0.1 and
#                 mounted through sshfs, a relay (bench/relay.py) as the ProxyCommand
#                 adding about 10 ms of round trip; ours, alone and diff -rqs, each on
#                 a fresh mount (only as root, with sshfs and openssh-server). stats:
#                 our run under strace -f -c over many-small, disjoint-20k and a
#                 delete run of many-small, the stat-family calls per listed file
#   BENCH_NETWORK_ROUNDS  rounds of the network target (default 3)
#   BENCH_MILLION_ROUNDS  rounds of the million pairs (default 3: diff alone takes a
#                 minute a run there)
#   BENCH_COLD_ROUNDS  rounds with the page cache dropped before every run (default 5;
#                 only as root, for only root may drop it)
#   BENCH_SCALE   divide every count and size by this, for a trial on small trees;
#                 the trees then go under build/bench/scale-N/ and the table into
#                 build/bench/scale-N/benchmarks.md, docs/ stays untouched
#   BENCH_WINE    0 skips the runs under Wine (default 1)
#   BENCH_WINE_SCALE   the many-small tree of the Wine runs is divided by this
#                 (default 10: 5,000 pairs)
#   BENCH_WINE_ROUNDS  rounds under Wine, each with the comparison, the empty run and
#                 the held read (default 9: single runs under Wine on a shared
#                 machine stray by a fifth)
#   BENCH_WINE_GROWTH_ROUNDS  rounds of the windows at 7,500, 15,000 and 30,000 pairs
#                 and of the plain Win32 program (default 5)
#   BASE          a commit: its engine is built natively in a worktree of its own
#                 (build/base-SHA, kept for the next run) and runs beside ours in every
#                 round of every case, with the same options, for the ratio ours/base
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../tools/lib.sh"

rounds=${BENCH_ROUNDS:-9}
groups=${BENCH_CASES:-many-small large disjoint mixed million messages network stats}
scale=${BENCH_SCALE:-1}

tree_build native --target tp_bench tp_treegen tp_floor tp_treerun
tools=build/native/bench

if [ "$scale" = 1 ]; then
    trees=build/bench
    doc=docs/benchmarks.md
else
    trees=build/bench/scale-$scale
    doc=$trees/benchmarks.md
fi
mkdir -p "$trees" "$(dirname "$doc")"

base_args=()
if [ -n "${BASE:-}" ]; then
    sha=$(git rev-parse --short=7 "${BASE}^{commit}")
    base_tree=build/base-$sha
    [ -d "$base_tree" ] || git worktree add --detach "$base_tree" "$sha" >/dev/null
    # The base commit's own build script and options, in its own tree.
    (cd "$base_tree" && . tools/lib.sh && tree_build native --target tp_bench)
    base_args=(--base-bench "$base_tree/build/native/bench/tp_bench" --base-name "$sha $(git log -1 --format=%s "$sha")")
fi

cases=()
for g in $groups; do
    case $g in
        disjoint) cases+=(disjoint-20k disjoint-40k) ;;
        messages | network) ;;  # made by benchrun.py
        stats) cases+=(many-small disjoint-20k) ;;
        *) cases+=("$g") ;;
    esac
done
# shellcheck disable=SC2207
cases=($(printf '%s\n' "${cases[@]}" | awk '!seen[$0]++'))
[ ${#cases[@]} -gt 0 ] && "$tools/tp_treegen" --scale "$scale" "$trees" "${cases[@]}"

# The network target's mounts and sshd are ended by benchrun.py on every way out; should
# it be killed outright, here.
network_end() {
    local m pid
    for m in $(awk -v w="$top/$trees/network/" 'index($2, w) == 1 { print $2 }' /proc/self/mounts); do
        fusermount3 -uz "$m" 2>/dev/null
    done
    pid=$(cat "$trees/network/ssh/sshd.pid" 2>/dev/null) &&
        grep -qF "$top/$trees/network/ssh/sshd_config" "/proc/$pid/cmdline" 2>/dev/null && kill "$pid"
    true
}
trap network_end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Under Wine: the Win32 engine on a silent display and TwinPurger.exe's real windows,
# over a small many-small tree and the display trees, and the real windows hosted by
# the test program that holds a read.
wine_args=()
if [ "${BENCH_WINE:-1}" = 1 ]; then
    wine_scale=${BENCH_WINE_SCALE:-10}
    wine_trees=build/bench/scale-$wine_scale
    [ "$wine_scale" = 1 ] && wine_trees=build/bench
    tree_build win32 --target tp_bench tp_guibench tp_plain hosted_tests
    mkdir -p "$wine_trees"
    "$tools/tp_treegen" --scale "$wine_scale" "$wine_trees" many-small
    "$tools/tp_treegen" build/bench display-empty display-titles display-sizes display-contents display-same
    # The windows' growth, and the million pairs whose first top folder the lists' memory
    # is measured on.
    "$tools/tp_treegen" --scale "$scale" "$trees" windows-7500 windows-15000 windows-30000 million
    wine_session_start
    trap 'network_end; wine_session_end' EXIT
    wine_args=(--wine-trees "$wine_trees" --wine-scale "$wine_scale" --wine-rounds "${BENCH_WINE_ROUNDS:-9}"
               --wine-growth-rounds "${BENCH_WINE_GROWTH_ROUNDS:-5}")
fi

# shellcheck disable=SC2086
python3 bench/benchrun.py --trees "$trees" --bench "$tools/tp_bench" --floor "$tools/tp_floor" --rounds "$rounds" \
    --million-rounds "${BENCH_MILLION_ROUNDS:-3}" --cold-rounds "${BENCH_COLD_ROUNDS:-5}" \
    --network-rounds "${BENCH_NETWORK_ROUNDS:-3}" --treerun "$tools/tp_treerun" \
    --scale "$scale" --doc "$doc" "${wine_args[@]}" "${base_args[@]}" $groups
