#!/usr/bin/env python3
"""Times our run against `diff -rqs`, `rsync -rcn`, the floor, the run alone and the run
one file at a time on the benchmark trees, and under Wine the Win32 run through the real
windows against the Win32 engine, the engine alone, the empty run through the windows
and the windows' answers while a read is held; ours against diff over a network target
(bench/network_share.py); the stat-family calls per listed file under strace; then
writes docs/benchmarks.md (bench/bench.sh runs it; see there for the options).

Every program is timed as a whole process, from its spawn to its end. A comparison is
run in rounds after one untimed warm-up run of each program, which also gives its peak
memory; each round runs every program once, in an order rotated by one from round to
round, so that the programs of a round share the state of the machine and their ratio
is a paired measure. Medians of times and of the per-round ratios are reported, with
the range of the ratios as the measure of the noise.
"""
import argparse
import datetime
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

import network_share

TOOLS = ("ours", "diff", "rsync", "floor", "pfloor", "alone", "seeking")
# The million pairs: no rsync (one `rsync -rcn` over them takes minutes), and the floor
# of one thread and the run one file at a time are measured on the smaller trees.
MILLION_TOOLS = ("ours", "alone", "pfloor", "diff")
GROUPS = {"many-small": ["many-small"], "large": ["large"], "disjoint": ["disjoint-20k", "disjoint-40k"],
          "mixed": ["mixed"], "million": ["million"]}
SHAPES = {
    "many-small": "files of 1 to 16 KiB in 2,040 folders; the target an exact copy",
    "large": "8 identical pairs of 256 MiB and 8 that differ only in their last byte",
    "disjoint-20k": "the same folders on both sides, 25 files of 1 to 16 KiB in each, no name pairs",
    "disjoint-40k": "the same folders on both sides, 25 files of 1 to 16 KiB in each, no name pairs",
    "mixed": "pairs of 1 to 16 KiB: half differ in size, a quarter in content, a quarter identical",
    "million": "identical pairs of 64 B to 2 KiB, 1,000 in each of 1,000 folders, relative paths of 60 bytes",
}
# The trees of the windows' growth under Wine: identical pairs of 1 to 16 KiB, 25 a folder.
WINDOWS_TREES = ("windows-7500", "windows-15000", "windows-30000")
# Cases of the cold round and of the paired rounds of one file at a time against alone.
PAIRED_CASES = ("many-small", "mixed")
# The seconds one rsync -rcn over the million pairs took when it was left out.
RSYNC_MILLION_NOTE = "rsync is left out of the million pairs: one `rsync -rcn` over them takes minutes"
DISPLAY_TREES = [("display-empty", "no file"), ("display-titles", "300 files in the source, none in the target"),
                 ("display-sizes", "300 pairs that differ in size"),
                 ("display-contents", "300 pairs of equal size that differ"), ("display-same", "300 identical pairs")]
MEMORY_GOAL = "peak memory ≤ start + 2 × 16 MiB + (64 B + path) per listed file"
# The program that hosts the real windows over a file system that holds a read, where
# it lies, how long the read is held (ms), and the answers it prints on its held_read line.
HELD_FOLDER = "build/win32/tests/gui"
HELD_COMMAND = ["./hosted_tests.exe", "--gtest_filter=HeldReadTest.WindowsAnswerWhileAReadIsHeld*"]
HELD_FOR_MS = 5000
HELD_ANSWERS = ("held", "paint", "move", "press", "stop")
WINE_PROGRAMS = ("engine", "window", "empty", "held", "alone")


class Sample:
    def __init__(self, wall, rss_kib, metrics, cpu=0.0, system=0.0, preempted=0):
        self.wall, self.rss_kib, self.metrics, self.cpu = wall, rss_kib, metrics, cpu
        self.system, self.preempted = system, preempted  # system time; involuntary context switches


def program_time(argv, accepted=(0,), keep=True, memory=False, quiet=False):
    """Runs a program to its end and times it; its output is parsed when kept, else it
    goes to /dev/null: a line "name value" gives the measure name, a line "name key value
    key value ..." the measures name_key. With `memory`, GNU time starts it and reports its
    peak memory: Linux counts the resident memory of the process that starts a program in
    the program's peak, and GNU time is small where this runner is not."""
    peak = tempfile.NamedTemporaryFile() if memory else None
    if memory:
        argv = ["/usr/bin/time", "-f", "%M", "-o", peak.name, *argv]
    out = os.memfd_create("benchrun") if keep else os.open(os.devnull, os.O_WRONLY)
    start = time.monotonic()
    actions = [(os.POSIX_SPAWN_DUP2, out, 1)]
    if quiet:  # what it writes on standard error goes nowhere
        actions.append((os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0))
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    text = b""
    if keep:
        os.lseek(out, 0, os.SEEK_SET)
        while chunk := os.read(out, 1 << 20):
            text += chunk
    os.close(out)
    code = os.waitstatus_to_exitcode(status)
    if code not in accepted:
        sys.exit(f"benchrun: {' '.join(argv)} ended with status {code}")
    metrics = {}
    for line in text.decode("utf-8", "replace").splitlines():
        words = line.split()
        try:
            if len(words) == 2:
                metrics[words[0]] = float(words[1])
            elif len(words) > 2 and len(words) % 2 == 1:
                metrics.update({f"{words[0]}_{key}": float(value) for key, value in zip(words[1::2], words[2::2])})
        except ValueError:
            pass
    return Sample(wall, int(peak.read().split()[-1]) if memory else 0, metrics, usage.ru_utime + usage.ru_stime,
                  usage.ru_stime, usage.ru_nivcsw)


def rounds_run(title, cases, programs, command, rounds, memory=False, measure=lambda sample, program: sample.wall):
    """Every (case, program) once as a warm-up (with its peak memory when asked), then in
    rotated order round by round: {(case, program): warm-up sample}, {(case, program):
    [sample per round]}. The progress lines show `measure` of each sample."""
    print(f"== {title}: warm-up", flush=True)
    warm = {(c, p): program_time(*command(c, p), memory=memory) for c in cases for p in programs}
    samples = {(c, p): [] for c in cases for p in programs}
    for r in range(rounds):
        print(f"== {title}: round {r + 1} of {rounds}:", end="", flush=True)
        for k in range(len(cases)):
            case = cases[(k + r) % len(cases)]
            for j in range(len(programs)):
                p = programs[(j + r) % len(programs)]
                s = program_time(*command(case, p))
                samples[case, p].append(s)
                label = case.rsplit("-", 1)[1] + "/" if len(cases) > 1 else ""
                print(f" {label}{p} {measure(s, p):.3f}", end="", flush=True)
        print()
    return warm, samples


def median(values):
    return statistics.median(values) if values else 0.0


def seconds(s):
    return f"{s:.3f}" if s < 10 else f"{s:.2f}"


def count(v):
    return f"{v:,.0f}"


def size(b):
    if b >= 1 << 30:
        return f"{b / (1 << 30):.2f} GiB"
    if b >= 1 << 20:
        return f"{b / (1 << 20):.1f} MiB"
    return f"{b / 1024:.0f} KiB"


def spread(values, digits=2):
    return f"{median(values):.{digits}f} [{min(values):.{digits}f}–{max(values):.{digits}f}]"


def command_output(command):
    return subprocess.run(command, shell=True, capture_output=True, text=True).stdout.strip()


def tree_facts(folder):
    """Files below a folder, the sum of their sizes and of the bytes of their relative paths."""
    files = sizes = path_bytes = 0
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            files += 1
            sizes += os.lstat(path).st_size
            path_bytes += len(os.fsencode(os.path.relpath(path, folder)))
    return files, sizes, path_bytes


class Case:
    """One benchmark tree and the samples of the four programs over it."""

    def __init__(self, name, trees):
        self.name = name
        self.folders = [f"{trees}/{name}/source", f"{trees}/{name}/target"]
        self.facts = [tree_facts(f) for f in self.folders]
        self.tools = MILLION_TOOLS if name == "million" else TOOLS
        self.samples = {}  # tool: [sample per round]
        self.warm = {}     # tool: the warm-up sample, with the peak memory

    def has(self, *tools):
        return all(t in self.samples for t in tools)

    def listed(self):
        return self.metric("ours", "listed_source") + self.metric("ours", "listed_target")

    def bytes_per_file(self):
        """Our peak resident memory less the process's size before the run, per listed file."""
        m = self.warm["ours"].metrics
        listed = m.get("listed_source", 0) + m.get("listed_target", 0)
        return (m["rss_peak_kib"] - m["rss_start_kib"]) * 1024 / listed if listed else 0.0

    def lists_bytes_per_file(self):
        """The heap of small blocks in use once both lists are complete (the large blocks mapped
        on their own, such as the comparison buffers, left out), less the heap before the
        run, per listed file."""
        m = self.warm["ours"].metrics
        listed = m.get("listed_source", 0) + m.get("listed_target", 0)
        lists = m.get("heap_lists", 0) - m.get("heap_lists_mapped", 0) - m.get("heap_before", 0)
        return lists / listed if listed else 0.0

    def released_bytes_per_file(self):
        """What the release of the lists gives back to the allocator, per listed file."""
        m = self.warm["ours"].metrics
        listed = m.get("listed_source", 0) + m.get("listed_target", 0)
        return (m.get("heap_release", 0) - m.get("heap_released", 0)) / listed if listed else 0.0

    def pass_per_pair(self, key="compare_cpu_s", tool="ours"):
        """Microseconds per pair compared of a measure of the pass, round by round."""
        return [s.metrics.get(key, 0) / s.metrics["pairs_compared"] * 1e6 for s in self.samples[tool]
                if s.metrics.get("pairs_compared", 0) > 0]

    def walls(self, tool):
        return [s.wall for s in self.samples[tool]]

    def metric(self, tool, name):
        return median([s.metrics.get(name, 0.0) for s in self.samples[tool]])

    def ratios(self, peer, of="ours"):
        return [a.wall / b.wall for a, b in zip(self.samples[of], self.samples[peer])]

    def rate_shares(self):
        """Our bytes per second against the floor's rate of reading and comparing, round by round."""
        shares = []
        for o, f in zip(self.samples["ours"], self.samples["floor"]):
            floor = f.metrics["bytes_read"] / f.metrics["compare_s"] if f.metrics["compare_s"] > 0 else 0
            shares.append(o.metrics["bytes_read"] / o.wall / floor if floor > 0 else 0)
        return shares

    def budget_kib(self):
        """Our size before the run, both comparison buffers, and per listed file 64 bytes and its path."""
        files = self.facts[0][0] + self.facts[1][0]
        paths = self.facts[0][2] + self.facts[1][2]
        return self.warm["ours"].metrics.get("rss_start_kib", 0) + (2 * 16 * 1048576 + 64 * files + paths) / 1024


def tool_command(tool, folders, args):
    """The program's command, the exit codes that mean success, and whether it prints measures."""
    s, t = folders
    options = ["--delete-files", "0", "--subfolders", "1", "--empty-folders", "0"]
    if tool == "ours":
        return [args.bench, *options, "--workers", "machine", "--devices", "parallel", s, t], (0,), True
    if tool == "alone":
        return [args.bench, *options, "--workers", "0", s, t], (0,), True
    if tool == "seeking":
        return [args.bench, *options, "--devices", "seeking", s, t], (0,), True
    if tool == "base":
        # The engine of the base commit, run exactly as ours.
        return [args.base_bench, *options, "--workers", "machine", "--devices", "parallel", s, t], (0,), True
    if tool == "diff":
        return ["diff", "-rqs", s, t], (0, 1), False  # 1: the trees differ
    if tool == "rsync":
        return ["rsync", "-rcn", s + "/", t + "/"], (0,), False
    if tool == "pfloor":
        return [args.floor, "--threads", str(args.workers), s, t], (0,), True
    return [args.floor, s, t], (0,), True


FLOOR_COUNTS = ("files_source", "files_target", "pairs_compared", "identical", "bytes_read")


def floors_agree(c):
    """The floors did the work of a run: the parallel floor counted what the floor of one
    thread counted (files, pairs, identical pairs, bytes), and as many identical pairs as
    ours showed; else the comparison with it would mean nothing."""
    reference = c.samples["floor"] if c.has("floor") else None
    for s in c.samples["pfloor"]:
        if s.metrics.get("identical") != c.metric("ours", "identical"):
            sys.exit(f"benchrun: {c.name}: the parallel floor found {s.metrics.get('identical', 0):.0f} identical "
                     f"pairs, ours {c.metric('ours', 'identical'):.0f}")
        for key in FLOOR_COUNTS if reference else ():
            if s.metrics.get(key) != reference[0].metrics.get(key):
                sys.exit(f"benchrun: {c.name}: the parallel floor counted {key} {s.metrics.get(key, 0):.0f}, the floor "
                         f"{reference[0].metrics.get(key, 0):.0f}")


def group_run(group, args):
    cases = {name: Case(name, args.trees) for name in GROUPS[group]}
    if args.base_bench:
        for c in cases.values():
            c.tools = (*c.tools, "base")
    tools = next(iter(cases.values())).tools
    rounds = args.million_rounds if group == "million" else args.rounds
    load_before = open("/proc/loadavg").read()[:14]
    warm, samples = rounds_run(group, list(cases), tools, lambda c, p: tool_command(p, cases[c].folders, args),
                               rounds, memory=True)
    for c in cases.values():
        c.samples = {tool: samples[c.name, tool] for tool in tools}
        c.warm = {tool: warm[c.name, tool] for tool in tools}
        floors_agree(c)
        for s in c.samples["ours"]:
            for side, key in enumerate(("listed_source", "listed_target")):
                if s.metrics.get(key) != c.facts[side][0]:
                    print(f"benchrun: {c.name}: the run listed {s.metrics.get(key, 0):.0f} files on one side, "
                          f"the tree holds {c.facts[side][0]}", file=sys.stderr)
    return {"name": group, "cases": list(cases.values()), "load": (load_before, open("/proc/loadavg").read()[:14])}


def windows_path(path):
    """A folder as the Win32 programs under Wine name it, ending with a backslash."""
    return "Z:" + os.path.abspath(path).replace("/", "\\") + "\\"


def wine_run(args):
    """Round by round: the many-small tree divided by the Wine scale through the real
    windows ("window") and through the Win32 engine on a silent display ("engine"), the
    empty run through the windows ("empty", seconds) and the held read ("held": per
    answer of HELD_ANSWERS its milliseconds; the progress lines show the press). Then
    each display tree once through both."""
    def command(tree, program):
        if program == "held":
            return ["env", "-C", HELD_FOLDER, f"TP_HELD_READ_MS={HELD_FOR_MS}", os.path.abspath("tools/wine-run"),
                    *HELD_COMMAND], (0,)
        if program == "empty":
            tree = "build/bench/display-empty"
        roots = [windows_path(f"{tree}/source"), windows_path(f"{tree}/target")]
        if program == "engine":
            return ["tools/wine-run", "build/win32/bench/tp_bench.exe", *roots], (0,)
        if program == "alone":
            return ["tools/wine-run", "build/win32/bench/tp_bench.exe", "--workers", "0", *roots], (0,)
        return ["tools/wine-run", "build/win32/tp_guibench.exe", *roots, windows_path("build/bench/wine-run")], (0,)

    def measure(sample, program):
        if program == "held":
            if "held_read_press_ms" not in sample.metrics:
                sys.exit(f"benchrun: {' '.join(HELD_COMMAND)} printed no held_read line")
            return sample.metrics["held_read_press_ms"]
        return sample.metrics["wall_s" if program in ("engine", "alone") else "window_s"]

    load_before = open("/proc/loadavg").read()[:14]
    tree = args.trees_wine + "/many-small"
    title = f"wine: many-small divided by {args.wine_scale}, the empty run, the held read"
    _, samples = rounds_run(title, [tree], WINE_PROGRAMS, command, args.wine_rounds, measure=measure)
    result = {p: [measure(s, p) for s in samples[tree, p]] for p in ("engine", "window", "empty", "alone")}
    result["workers"] = samples[tree, "engine"][0].metrics.get("workers", 0)
    result["processors"] = samples[tree, "engine"][0].metrics.get("processors", 0)
    result["devices"] = samples[tree, "engine"][0].metrics.get("seek_penalty_source", 0)
    result["held"] = {a: [s.metrics[f"held_read_{a}_ms"] for s in samples[tree, "held"]] for a in HELD_ANSWERS}
    result["load"] = (load_before, open("/proc/loadavg").read()[:14])
    for name, _ in DISPLAY_TREES:
        result[name] = [measure(program_time(*command(f"build/bench/{name}", p)), p) for p in ("engine", "window")]
        print(f"== wine: {name}: engine {result[name][0]:.3f} window {result[name][1]:.3f}", flush=True)
    return result


def wine_growth_run(args):
    """Round by round under Wine: a run through the real windows over each tree of
    WINDOWS_TREES, and the plain single-threaded Win32 lister and comparer over the
    largest, in an order rotated by one from round to round. {program: [seconds]}, the
    programs named "window N" and "plain"."""
    trees = {name: f"{args.trees}/{name}" for name in WINDOWS_TREES}
    largest = trees[WINDOWS_TREES[-1]]
    programs = [*WINDOWS_TREES, "plain"]

    def command(_, program):
        if program == "plain":
            return ["tools/wine-run", "build/win32/bench/tp_plain.exe", windows_path(f"{largest}/source"),
                    windows_path(f"{largest}/target")], (0,)
        tree = trees[program]
        return ["tools/wine-run", "build/win32/tp_guibench.exe", windows_path(f"{tree}/source"),
                windows_path(f"{tree}/target"), windows_path("build/bench/wine-run")], (0,)

    def measure(sample, program):
        return sample.metrics["wall_s" if program == "plain" else "window_s"]

    _, samples = rounds_run("wine: the windows' growth and the plain Win32 program", ["growth"], programs, command,
                            args.wine_growth_rounds, measure=measure)
    result = {p: [measure(s, p) for s in samples["growth", p]] for p in programs}
    result["pairs"] = {name: Case(name, args.trees).facts[0][0] for name in WINDOWS_TREES}
    for s in samples["growth", "plain"]:
        if s.metrics.get("identical") != result["pairs"][WINDOWS_TREES[-1]]:
            sys.exit(f"benchrun: the plain Win32 program found {s.metrics.get('identical', 0):.0f} identical pairs in "
                     f"{largest}, which holds {result['pairs'][WINDOWS_TREES[-1]]}")
    return result


def wine_memory_run(args):
    """The Win32 engine's memory for its lists under Wine: tp_bench.exe stopped as its
    pass begins, over the first top folder of the million pairs and over its first lower
    folder, three runs each. {tree: [sample]}."""
    trees = {"large": "d000", "small": "d000/s000"}
    result = {}
    for key, sub in trees.items():
        roots = [windows_path(f"{args.trees}/million/{side}/{sub}") for side in ("source", "target")]
        result[key] = [program_time(["tools/wine-run", "build/win32/bench/tp_bench.exe", "--lists-only", "1", *roots])
                       for _ in range(3)]
        m = result[key][0].metrics
        print(f"== wine: lists of million/{sub}: {m['listed_source'] + m['listed_target']:.0f} files, private bytes "
              f"{m['heap_before']:.0f} → {m['heap_lists']:.0f}", flush=True)
    result["trees"] = trees
    return result


def wine_bytes_per_file(memory):
    """Per listed file under Wine: the private bytes added by the lists over the large
    tree, and the slope between the large and the small tree (what each file more adds,
    without the fixed cost of the run's threads)."""
    def of(samples):
        listed = median([s.metrics["listed_source"] + s.metrics["listed_target"] for s in samples])
        added = median([s.metrics["heap_lists"] - s.metrics["heap_before"] for s in samples])
        return listed, added
    (n1, a1), (n0, a0) = of(memory["large"]), of(memory["small"])
    return {"listed": n1, "added": a1, "per_file": a1 / n1 if n1 else 0,
            "slope": (a1 - a0) / (n1 - n0) if n1 > n0 else 0, "small_listed": n0, "small_added": a0}


WORKER_COUNTS = (0, 1, 2, 4, 8, 12, 16)


def workers_run(groups, args):
    """Our run over the many-small and mixed trees with each count of WORKER_COUNTS, round
    by round: the measure behind the workers the machine suggests."""
    by_name = {c.name: c for g in groups for c in g["cases"] if c.name in ("many-small", "mixed")}

    def command(case, workers):
        s, t = by_name[case].folders
        return [args.bench, "--workers", str(workers), "--devices", "parallel", s, t], (0,), True

    result = {}
    for name in by_name:
        _, samples = rounds_run(f"workers: {name}", [name], WORKER_COUNTS, command, max(3, args.rounds // 3))
        result.update({key: [s.wall for s in v] for key, v in samples.items()})
    return result


def delete_run(args):
    """Our run with deletion over the many-small tree, round by round, each over a fresh
    real copy of its target (a file with two names takes a slower path than a file of its
    own), made and removed outside the time: [sample per round]."""
    case = Case("many-small", args.trees)
    copy = f"{args.trees}/many-small-deleted"
    source = case.folders[0]

    def fresh():
        subprocess.run(["rm", "-rf", copy], check=True)
        subprocess.run(["cp", "-r", case.folders[1], copy], check=True)

    def command(_, __):
        return [args.bench, "--delete-files", "1", "--subfolders", "1", "--empty-folders", "0", "--workers",
                "machine", "--devices", "parallel", source, copy], (0,), True

    print("== deletion: many-small, over a fresh copy of its target each round:", end="", flush=True)
    samples = []
    for r in range(args.rounds + 1):
        fresh()
        s = program_time(*command(None, None))
        if r > 0:  # the first is the warm-up
            samples.append(s)
        print(f" {s.wall:.3f}", end="", flush=True)
    print()
    subprocess.run(["rm", "-rf", copy], check=True)
    if any(s.metrics.get("identical", 0) != case.facts[0][0] for s in samples):
        sys.exit("benchrun: a run with deletion did not delete every file of the copy")
    return {"case": case, "samples": samples, "copy": copy}


# The run with many messages: pairs of 1 to 16 KiB in 15 folders, every third one a
# message (both names links to one file: a pair that is one file), every third one
# differing in its last byte, the rest identical; deleting.
MESSAGES_PAIRS = 1500
MESSAGES_TIME_GOAL = 1.0
MESSAGES_OPENS_GOAL = 1.2


def messages_tree(args):
    """Makes the tree of the run with many messages once (under --trees): source/,
    target/ and shared/, the files both names of a message pair lead to. (source, target)."""
    root = f"{args.trees}/messages"
    pairs = max(30, MESSAGES_PAIRS // args.scale)
    stamp = f"{root}/stamp"
    if os.path.exists(stamp) and open(stamp).read() == str(pairs):
        return f"{root}/source", f"{root}/target"
    subprocess.run(["rm", "-rf", root], check=True)
    state = 20270102
    for k in range(pairs):
        folder = f"d{k % 15:02d}"
        state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        data = bytes((state >> (8 * (i % 8))) & 0xFF for i in range(1024 + (state >> 20) % (15 * 1024)))
        names = [f"{root}/{side}/{folder}/f{k:05d}" for side in ("source", "target")]
        for n in names:
            os.makedirs(os.path.dirname(n), exist_ok=True)
        if k % 3 == 0:
            shared = f"{root}/shared/f{k:05d}"
            os.makedirs(os.path.dirname(shared), exist_ok=True)
            with open(shared, "wb") as f:
                f.write(data)
            for n in names:
                os.symlink(shared, n)
            continue
        with open(names[0], "wb") as f:
            f.write(data)
        with open(names[1], "wb") as f:
            f.write(data if k % 3 == 2 else data[:-1] + bytes([data[-1] ^ 1]))
    with open(stamp, "w") as f:
        f.write(str(pairs))
    return f"{root}/source", f"{root}/target"


def messages_run(args):
    """The run with many messages, deleting, alone and with the pool in an order that
    alternates from round to round, each over a fresh copy of the target made outside the
    time: {"alone": [sample], "ours": [sample], "pairs": n, "copy": path}."""
    source, target = messages_tree(args)
    copy = f"{args.trees}/messages-deleted"
    modes = {"alone": ["--workers", "0"], "ours": ["--workers", "machine", "--devices", "parallel"]}

    def once(mode):
        subprocess.run(["rm", "-rf", copy], check=True)
        subprocess.run(["cp", "-a", target, copy], check=True)
        # Every message is written on standard error, and the run ends with status 1.
        s = program_time([args.bench, "--delete-files", "1", "--subfolders", "1", "--empty-folders", "0",
                          *modes[mode], source, copy], accepted=(1,), quiet=True)
        if s.metrics.get("result") != 1:
            sys.exit(f"benchrun: a run with many messages ended with result {s.metrics.get('result')}")
        return s

    result = {"alone": [], "ours": [], "source": source, "copy": copy}
    once("alone"), once("ours")
    print("== many messages, deleting, over a fresh copy of its target each round:", end="", flush=True)
    for r in range(args.rounds):
        for mode in (("alone", "ours") if r % 2 == 0 else ("ours", "alone")):
            s = once(mode)
            result[mode].append(s)
            print(f" {mode} {s.wall:.3f}", end="", flush=True)
    print()
    subprocess.run(["rm", "-rf", copy], check=True)
    for key in ("messages", "identical"):
        if len({x.metrics.get(key) for x in result["alone"] + result["ours"]}) != 1:
            sys.exit(f"benchrun: the runs with many messages differ in {key}")
    return result


def messages_ratios(m, of):
    return [o.metrics[of] / a.metrics[of] if of != "wall" else o.wall / a.wall for o, a in zip(m["ours"], m["alone"])]


# A delete run of many-small against `find -delete` of the same files, each over a fresh copy.
DELETE_PACE_GOAL = 1.1


def delete_pace_run(args):
    """Our run with deletion against `find COPY -type f -delete` over the many-small tree,
    each program over a fresh `cp -a` copy of the target made and synced outside its time,
    so that both remove real files of their own, the same files; one untimed round first,
    then in an order rotated from round to round: {"ours": [sample], "find": [sample]}. Only
    the files go, on both sides: ours keeps the empty folders (--empty-folders 0) and find
    removes no folder (-type f)."""
    case = Case("many-small", args.trees)
    copy = f"{args.trees}/many-small-pace"
    source = case.folders[0]
    argv = {"ours": [args.bench, "--delete-files", "1", "--subfolders", "1", "--empty-folders", "0", "--workers",
                     "machine", "--devices", "parallel", source, copy],
            "find": ["find", copy, "-type", "f", "-delete"]}

    def fresh():
        subprocess.run(["rm", "-rf", copy], check=True)
        subprocess.run(["cp", "-a", case.folders[1], copy], check=True)
        os.sync()

    def left():
        return sum(len(files) for _, _, files in os.walk(copy))

    samples = {p: [] for p in argv}
    programs = list(argv)
    for r in range(args.rounds + 1):
        print(f"== deletion at the system's pace: round {r} of {args.rounds}{' (untimed)' if r == 0 else ''}:",
              end="", flush=True)
        for j in range(len(programs)):
            p = programs[(j + r) % len(programs)]
            fresh()
            s = program_time(argv[p], (0,), p == "ours")
            if left():
                sys.exit(f"benchrun: {p} left files of the copy undeleted")
            if r > 0:
                samples[p].append(s)
            print(f" {p} {s.wall:.3f}", end="", flush=True)
        print()
    subprocess.run(["rm", "-rf", copy], check=True)
    return {"case": case, "samples": samples, "argv": argv,
            "ratios": [o.wall / f.wall for o, f in zip(samples["ours"], samples["find"])]}


def delete_pace_section(pace):
    """The section of the delete run against `find -delete`."""
    ours, find = pace["samples"]["ours"], pace["samples"]["find"]
    cpu = lambda xs: median([x.cpu for x in xs])
    return [f"\n## Deletion at the system's pace\n\nA delete run of many-small ({count(pace['case'].facts[1][0])} "
            f"target files) against `find -delete` of the same files: `{' '.join(pace['argv']['ours'])}` against "
            f"`{' '.join(pace['argv']['find'])}`, each over a fresh copy of the target made with `cp -a` and synced "
            f"outside its time; {len(ours)} rounds after one untimed, in an order rotated from round to round. Both "
            "remove only the files. Medians, with the smallest and largest.\n\n"
            "| program | wall s | processor s (user + system) |\n|---|---|---|\n"
            f"| ours | {spread([x.wall for x in ours])} | {cpu(ours):.2f} |\n"
            f"| find -delete | {spread([x.wall for x in find])} | {cpu(find):.2f} |\n"
            f"\nOurs / find -delete: {spread(pace['ratios'])}, goal ≤ {DELETE_PACE_GOAL}: "
            f"{'met' if median(pace['ratios']) <= DELETE_PACE_GOAL else 'not met'}.\n"]


# A network target: the source on this machine's disk, the target a copy served by the
# bench's own sshd and mounted through sshfs, with a relay as the `ProxyCommand` that
# holds every chunk NETWORK_DELAY_MS each way.
NETWORK_TREE = "/usr/share/doc/git"
NETWORK_DELAY_MS = 5
NETWORK_GOAL = 0.3
NETWORK_PROGRAMS = ("ours", "alone", "diff")
# The round trip is timed as the status call of a file not yet looked up on a fresh mount
# (one sftp request each), over this many files.
NETWORK_PROBES = 30


def network_tree(args):
    """Makes, once, under --trees/network: source/, a copy of NETWORK_TREE with its links
    followed, and
    remote/target/, the same copy altered: of its files of one byte or more in name
    order, the 3rd with its middle byte flipped, the 7th grown by a byte, the 11th
    removed. (source, remote target, the changes as text)."""
    root = f"{args.trees}/network"
    source, target = f"{root}/source", f"{root}/remote/target"
    changes = "in name order of its files, the 3rd has a byte flipped, the 7th is grown by a byte, the 11th removed"
    stamp = f"{root}/stamp"
    if os.path.exists(stamp) and open(stamp).read() == f"{NETWORK_TREE} -L":
        return source, target, changes
    subprocess.run(["rm", "-rf", source, f"{root}/remote"], check=True)
    os.makedirs(f"{root}/remote")
    # Links followed: each is a plain file or folder of both copies, and none dangles.
    subprocess.run(["cp", "-a", "-L", NETWORK_TREE, source], check=True)
    subprocess.run(["cp", "-a", "-L", NETWORK_TREE, target], check=True)
    files = sorted(os.path.join(folder, n) for folder, _, names in os.walk(target) for n in names
                   if not os.path.islink(os.path.join(folder, n)) and os.path.getsize(os.path.join(folder, n)) > 0)
    with open(files[2], "r+b") as f:
        f.seek(os.path.getsize(files[2]) // 2)
        byte = f.read(1)[0]
        f.seek(-1, 1)
        f.write(bytes([byte ^ 0x20]))
    with open(files[6], "ab") as f:
        f.write(b"+")
    os.remove(files[10])
    with open(stamp, "w") as f:
        f.write(f"{NETWORK_TREE} -L")
    return source, target, changes


def network_command(program, source, target, args):
    options = ["--delete-files", "0", "--subfolders", "1", "--empty-folders", "0"]
    if program == "ours":
        return [args.bench, *options, "--devices", "asked", source, target], (0,)
    if program == "alone":
        return [args.bench, *options, "--devices", "asked", "--workers", "0", source, target], (0,)
    return ["diff", "-rqs", source, target], (1,)  # 1: the trees differ


def network_probe(share, remote, point, delay_ms):
    """Milliseconds of a status call of each of NETWORK_PROBES files not yet looked up, on a
    fresh mount (through the relay when delay_ms > 0)."""
    share.mount(remote, point, delay_ms)
    names = sorted(os.path.join(folder, n) for folder, _, names in os.walk(remote) for n in names)[:NETWORK_PROBES]
    times = []
    for name in names:
        start = time.monotonic()
        os.lstat(os.path.join(point, os.path.relpath(name, remote)))
        times.append((time.monotonic() - start) * 1e3)
    share.unmount(point)
    return times[1:]  # the first also looks up its folders


def network_run(args):
    """The network target, ours, alone and diff in rotated order round by round, each on a
    fresh mount of the target, after the check that the run with the pool showed what
    the run alone showed: {"samples": {program: [sample]}, "rtt": ms, "direct": ms, ...},
    or {"skipped": why}."""
    why = network_share.missing()
    if why:
        print(f"== network: skipped: {why}", flush=True)
        return {"skipped": why}
    source, remote, changes = network_tree(args)
    root = os.path.abspath(f"{args.trees}/network")
    point = f"{root}/mnt"
    share = network_share.Share(root)
    share.start()
    result = {"source": source, "changes": changes, "files": tree_facts(source)[0], "rounds": args.network_rounds}
    result["direct"] = network_probe(share, remote, point, 0)
    result["rtt"] = network_probe(share, remote, point, NETWORK_DELAY_MS)
    print(f"== network: a status call on a fresh mount {median(result['direct']):.2f} ms straight to the sshd, "
          f"{median(result['rtt']):.2f} ms through the relay", flush=True)
    # What the run with the pool shows, byte for byte what the run alone shows.
    shown = {}
    for mode, workers in (("pool", "machine"), ("alone", "0")):
        share.mount(remote, point, NETWORK_DELAY_MS)
        shown[mode] = f"{root}/shown-{mode}.txt"
        with open(shown[mode], "w") as out:
            code = subprocess.run([args.treerun, "--delete-files", "0", "--subfolders", "1", "--empty-folders", "0",
                                   "--workers", workers, "--devices", "asked", source, point], stdout=out).returncode
        share.unmount(point)
        if code != 0:
            sys.exit(f"benchrun: network: tp_treerun --workers {workers} ended with status {code}")
    if subprocess.run(["cmp", shown["pool"], shown["alone"]]).returncode != 0:
        sys.exit(f"benchrun: network: the run with the pool showed other than the run alone: "
                 f"diff {shown['pool']} {shown['alone']}")
    result["shown_lines"] = sum(1 for _ in open(shown["alone"], "rb"))
    samples = {p: [] for p in NETWORK_PROGRAMS}
    load_before = open("/proc/loadavg").read()[:14]
    for r in range(args.network_rounds):
        print(f"== network: round {r + 1} of {args.network_rounds}:", end="", flush=True)
        for j in range(len(NETWORK_PROGRAMS)):
            p = NETWORK_PROGRAMS[(j + r) % len(NETWORK_PROGRAMS)]
            share.mount(remote, point, NETWORK_DELAY_MS)
            s = program_time(*network_command(p, source, point, args), keep=p != "diff")
            share.unmount(point)
            if p != "diff" and s.metrics.get("result") != 1:
                sys.exit(f"benchrun: network: {p} ended with result {s.metrics.get('result')}")
            samples[p].append(s)
            print(f" {p} {s.wall:.3f}", end="", flush=True)
        print()
    share.stop()
    result["samples"] = samples
    result["load"] = (load_before, open("/proc/loadavg").read()[:14])
    result["ratios"] = [o.wall / d.wall for o, d in zip(samples["ours"], samples["diff"])]
    result["alone_ratios"] = [a.wall / d.wall for a, d in zip(samples["alone"], samples["diff"])]
    result["argv"] = {p: " ".join(network_command(p, "SOURCE", "TARGET", args)[0]) for p in NETWORK_PROGRAMS}
    return result


def network_section(net):
    """The section of the network target."""
    w = ["\n## A network target\n\n"]
    if "skipped" in net:
        return w + [f"Not measured in this run: {net['skipped']}.\n"]
    samples = net["samples"]
    m = lambda p, key: median([x.metrics.get(key, 0) for x in samples[p]])
    w.append(f"The source is a copy of `{NETWORK_TREE}` (`cp -a -L`, links followed: {count(net['files'])} "
             "files) on this machine's disk, "
             f"which reports a seek penalty (its answer: {m('ours', 'seek_penalty_source'):.0f}); the target is "
             f"the same copy, altered ({net['changes']}), served by an sshd of the bench's own on 127.0.0.1 (its "
             "own keys and config, sftp by `internal-sftp`) and mounted through sshfs with its defaults and "
             f"`-o ProxyCommand=\"python3 bench/relay.py 127.0.0.1 PORT {NETWORK_DELAY_MS}\"`: a relay that holds "
             f"every chunk {NETWORK_DELAY_MS} ms after its arrival in each direction, in order, without capping "
             f"the throughput. The mount answers that it does not seek "
             f"({m('ours', 'seek_penalty_target'):.0f}). A status call of a file not yet looked up on a fresh "
             f"mount, one sftp round trip, took {spread(net['rtt'])} ms through the relay and "
             f"{spread(net['direct'])} ms straight to the sshd ({len(net['rtt'])} files each).\n\n")
    w.append(f"Every run is on a fresh mount: the target is unmounted after each run and mounted again before the "
             "next, outside the time, so that no attribute, name or data cache of sshfs or of the kernel carries "
             f"over from one program to the next. {net['rounds']} rounds, in an order rotated by one each round, "
             f"without a warm-up: ours `{net['argv']['ours']}` (the workers the machine suggests, "
             f"{m('ours', 'workers'):.0f}, and the devices as the system answers), alone `{net['argv']['alone']}` "
             f"and diff `{net['argv']['diff']}`. Times are medians with the smallest and largest; the ratios are "
             "per round.\n\n")
    w.append("| program | s | listed (source / target) | pairs compared | /diff |\n|---|---|---|---|---|\n")
    for p in ("ours", "alone"):
        ratios = net["ratios"] if p == "ours" else net["alone_ratios"]
        w.append(f"| {p} | {spread([x.wall for x in samples[p]])} | {count(m(p, 'listed_source'))} / "
                 f"{count(m(p, 'listed_target'))} | {count(m(p, 'pairs_compared'))} | {spread(ratios)} |\n")
    w.append(f"| diff | {spread([x.wall for x in samples['diff']])} | — | — | 1 |\n")
    w.append(f"\nOurs / diff -rqs: {spread(net['ratios'])}, goal ≤ {NETWORK_GOAL}: "
             f"{'met' if median(net['ratios']) <= NETWORK_GOAL else 'not met'}. Before the rounds, "
             "`build/native/bench/tp_treerun --delete-files 0 --subfolders 1 --empty-folders 0 --devices asked` "
             f"with `--workers machine` and with `--workers 0`, each on a fresh mount, showed the same "
             f"{count(net['shown_lines'])} lines byte for byte (`cmp`).\n")
    return w


# Status calls per listed file, counted by strace over the whole process, its start-up
# included: every call whose name is one of the stat family.
STATS_GOAL = 1.2
STATS_FAMILY = ("stat", "lstat", "fstat", "newfstatat", "fstatat64", "statx", "stat64", "lstat64", "fstat64",
                "oldstat", "oldlstat", "oldfstat")
STATS_CASES = (("many-small", "many-small", 0), ("disjoint-20k", "disjoint-20k", 0),
               ("many-small, deleting", "many-small", 1))


def strace_counts(path):
    """{syscall: calls} from the summary `strace -c -o path` wrote."""
    calls = {}
    for line in open(path):
        words = line.split()
        if len(words) >= 5 and words[3].isdigit() and words[-1] != "total":
            calls[words[-1]] = int(words[3])
    return calls


def stats_run(args):
    """Our run under `strace -f -c` over each of STATS_CASES, once: the report-only runs
    over their trees, the delete run over a fresh copy of its target: [{"case", "argv",
    "sample", "calls"}], or {"skipped": why}."""
    if not os.path.exists("/usr/bin/strace"):
        print("== status calls: skipped: no /usr/bin/strace", flush=True)
        return {"skipped": "no /usr/bin/strace (tools/setup installs strace)"}
    result = []
    copy = f"{args.trees}/many-small-stats"
    for label, name, delete in STATS_CASES:
        source, target = f"{args.trees}/{name}/source", f"{args.trees}/{name}/target"
        if delete:
            subprocess.run(["rm", "-rf", copy], check=True)
            subprocess.run(["cp", "-a", target, copy], check=True)
            target = copy
        summary = f"{args.trees}/strace-{name}-{delete}.txt"
        run = [args.bench, "--delete-files", str(delete), "--subfolders", "1", "--empty-folders", "0", "--workers",
               "machine", "--devices", "parallel", source, target]
        s = program_time(["/usr/bin/strace", "-f", "-c", "-o", summary, *run])
        calls = strace_counts(summary)
        result.append({"case": label, "argv": " ".join(run), "sample": s, "calls": calls})
        family = sum(calls.get(c, 0) for c in STATS_FAMILY)
        listed = s.metrics.get("listed_source", 0) + s.metrics.get("listed_target", 0)
        print(f"== status calls: {label}: {family} for {listed:.0f} listed files, {family / listed:.2f} a file",
              flush=True)
    subprocess.run(["rm", "-rf", copy], check=True)
    return result


def stats_per_file(entry):
    m = entry["sample"].metrics
    listed = m.get("listed_source", 0) + m.get("listed_target", 0)
    family = sum(entry["calls"].get(c, 0) for c in STATS_FAMILY)
    return family, listed, family / listed if listed else 0.0


def stats_names(entry):
    return ", ".join(f"`{c}` {count(entry['calls'][c])}" for c in STATS_FAMILY if entry["calls"].get(c))


def stats_section(stats):
    """The section of the status calls counted per listed file."""
    w = ["\n## Status calls per listed file\n\n"]
    if isinstance(stats, dict):
        return w + [f"Not measured in this run: {stats['skipped']}.\n"]
    w.append("Our run under `/usr/bin/strace -f -c -o FILE`, once per case (the count does not depend on timing "
             "but for a few calls): every thread of the whole process, its start-up and the devices' answers "
             f"included, the calls of the stat family ({', '.join(STATS_FAMILY)}) summed and divided by the files "
             "the run listed on both sides, as tp_bench reports them. The report-only runs are over the trees as "
             "they are, the delete run over a fresh `cp -a` copy of the target. Commands: "
             + "; ".join(f"{e['case']}: `{e['argv']}`" for e in stats) + ".\n\n")
    w.append("| case | listed files | stat-family calls | per listed file | by name | `statfs`, `fstatfs` |\n"
             "|---|---|---|---|---|---|\n")
    for e in stats:
        family, listed, per = stats_per_file(e)
        fs = e["calls"].get("statfs", 0) + e["calls"].get("fstatfs", 0)
        w.append(f"| {e['case']} | {count(listed)} | {count(family)} | {per:.2f} | {stats_names(e)} | {count(fs)} |\n")
    return w


def caches_drop():
    """Writes back what is dirty and drops the page cache, the dentries and the inodes."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


PAIRED_PROGRAMS = ("ours", "diff", "seeking", "alone")


def paired_run(args, cold):
    """Rounds over the PAIRED_CASES in which the run one file at a time and the run alone
    run back to back, and so do ours and diff, each pair in an order that alternates from
    round to round; when `cold`, the page cache is dropped before every run (after one
    untimed warm-up of each program with a warm cache). {(case, program): [sample]}."""
    cases = {name: Case(name, args.trees) for name in PAIRED_CASES}
    rounds = args.cold_rounds if cold else args.rounds
    kind = "cold" if cold else "warm"
    result = {(c, p): [] for c in cases for p in PAIRED_PROGRAMS}
    for name, case in cases.items():
        for p in PAIRED_PROGRAMS:
            program_time(*tool_command(p, case.folders, args))
    for r in range(rounds):
        print(f"== paired rounds, {kind}: round {r + 1} of {rounds}:", end="", flush=True)
        for name, case in cases.items():
            order = PAIRED_PROGRAMS if r % 2 == 0 else ("diff", "ours", "alone", "seeking")
            for p in order:
                if cold:
                    caches_drop()
                s = program_time(*tool_command(p, case.folders, args))
                result[name, p].append(s)
                print(f" {name}/{p} {s.wall:.3f}", end="", flush=True)
        print()
    return {"samples": result, "rounds": rounds, "cold": cold}


def paired_ratios(paired, case, of, peer):
    return [a.wall / b.wall for a, b in zip(paired["samples"][case, of], paired["samples"][case, peer])]


def workers_machine(args):
    """The workers our run starts with --workers machine, as tp_bench reports them over two empty folders."""
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(f"{folder}/source")
        os.mkdir(f"{folder}/target")
        sample = program_time([args.bench, "--workers", "machine", "--devices", "parallel", f"{folder}/source",
                               f"{folder}/target"])
    return int(sample.metrics["workers"])


def threads_text(c):
    """The workers of our run and the processors it could use, as tp_bench reports them."""
    return f"{c.metric('ours', 'workers'):.0f} workers, {c.metric('ours', 'processors'):.0f} processors"


PFLOOR_GOALS = {"many-small": 1.3, "million": 1.3, "mixed": 1.6}
# Ours against the engine of the base commit (BASE=), per case: large must not be slower,
# no case more than 5 % slower.
BASE_GOALS, BASE_GOAL = {"large": 1.0}, 1.05
PASS_GOAL_US, PASS_DELETE_GOAL_US, MILLION_BYTES_GOAL = 1.0, 1.5, 64
COLD_DIFF_GOAL, SEEKING_GOAL, WINDOWS_PLAIN_GOAL, WINDOWS_FLAT_GOAL = 0.3, 1.0, 1.0, 1.2


def goals_check(groups, wine, args, extra):
    """The goals as (case, goal, measured, met, kind), `kind` naming the goal for the
    explanation of a miss (None: explained by the table around it)."""
    checks = []
    for g in groups:
        for c in g["cases"]:
            if c.has("base"):
                goal, ratios = BASE_GOALS.get(c.name, BASE_GOAL), c.ratios("base")
                checks.append((c.name, f"ours ≤ {goal} × the engine of {args.base_name.split()[0]}",
                               f"{spread(ratios)} ({len(ratios)} paired rounds)", median(ratios) <= goal, None))
            if c.name in PFLOOR_GOALS and c.has("pfloor"):
                goal, ratios = PFLOOR_GOALS[c.name], c.ratios("pfloor")
                checks.append((c.name, f"ours ≤ {goal} × the parallel floor of {args.workers} threads",
                               f"{spread(ratios)} ({threads_text(c)})", median(ratios) <= goal, "pfloor"))
            if c.name in ("many-small", "million"):
                cpu = c.pass_per_pair()
                checks.append((c.name, f"the run's thread spends ≤ {PASS_GOAL_US:g} µs a pair on the report-only pass",
                               f"{spread(cpu)} µs (pass wall {spread(c.pass_per_pair('compare_s'))} µs a pair)",
                               median(cpu) <= PASS_GOAL_US, "pass"))
            if c.name == "million":
                per = c.bytes_per_file()
                checks.append((c.name, f"peak memory ≤ {MILLION_BYTES_GOAL} B for each listed file",
                               f"{per:.0f} B ({c.warm['ours'].metrics['rss_peak_kib'] / 1024:.0f} MiB for "
                               f"{count(c.listed())} files)", per <= MILLION_BYTES_GOAL, "memory"))
    deleted = extra.get("delete")
    if deleted:
        cpu = [s.metrics["compare_cpu_s"] / s.metrics["pairs_compared"] * 1e6 for s in deleted["samples"]]
        wall = [s.metrics["compare_s"] / s.metrics["pairs_compared"] * 1e6 for s in deleted["samples"]]
        checks.append(("many-small, deleting", f"the run's thread spends ≤ {PASS_DELETE_GOAL_US:g} µs a pair on "
                       "the pass with deletion", f"{spread(cpu)} µs (pass wall {spread(wall)} µs a pair)",
                       median(cpu) <= PASS_DELETE_GOAL_US, "delete"))
    many = extra.get("messages")
    if many:
        a = many["alone"][0].metrics
        what = f"{count(a['messages'])} messages in {count(a['pairs_compared'])} pairs compared"
        checks.append(("messages, deleting", f"pooled ≤ {MESSAGES_TIME_GOAL:g} × the run alone",
                       f"{spread(messages_ratios(many, 'wall'))} ({what})",
                       median(messages_ratios(many, "wall")) <= MESSAGES_TIME_GOAL))
        opens = messages_ratios(many, "files_opened")
        checks.append(("messages, deleting", f"pooled opens ≤ {MESSAGES_OPENS_GOAL:g} × the run alone's",
                       f"{spread(opens)} ({count(median([x.metrics['files_opened'] for x in many['ours']]))} against "
                       f"{count(a['files_opened'])})", median(opens) <= MESSAGES_OPENS_GOAL))
    pace = extra.get("delete_pace")
    if pace:
        checks.append(("many-small, deleting", f"a delete run ≤ {DELETE_PACE_GOAL} × `find -delete` of the same files, "
                       "on fresh copies", f"{spread(pace['ratios'])} ({len(pace['ratios'])} paired rounds)",
                       median(pace["ratios"]) <= DELETE_PACE_GOAL, "pace"))
    net = extra.get("network")
    if net and "skipped" not in net:
        checks.append(("network target", f"ours ≤ {NETWORK_GOAL} × diff -rqs",
                       f"{spread(net['ratios'])} ({len(net['ratios'])} round{'s' * (len(net['ratios']) != 1)}, a round trip of "
                       f"{median(net['rtt']):.1f} ms)", median(net["ratios"]) <= NETWORK_GOAL, "network"))
    stats = extra.get("stats")
    if stats and not isinstance(stats, dict):
        for e in stats:
            family, listed, per = stats_per_file(e)
            checks.append((e["case"], f"ours ≤ {STATS_GOAL:g} stat-family calls per listed file",
                           f"{per:.2f} ({count(family)} calls for {count(listed)} files)", per <= STATS_GOAL, "stats"))
    for paired in (extra.get("cold"), extra.get("warm")):
        if not paired:
            continue
        kind = "cold" if paired["cold"] else "warm"
        for name in PAIRED_CASES:
            if paired["cold"]:
                ratios = paired_ratios(paired, name, "ours", "diff")
                checks.append((f"{name}, cold", f"ours (devices parallel) ≤ {COLD_DIFF_GOAL} × diff -rqs",
                               f"{spread(ratios)} ({paired['rounds']} paired rounds)", median(ratios) <= COLD_DIFF_GOAL,
                               "cold"))
            ratios = paired_ratios(paired, name, "seeking", "alone")
            checks.append((f"{name}, {kind}", f"one file at a time (devices that seek) ≤ {SEEKING_GOAL} × the run alone",
                           f"{spread(ratios)} ({paired['rounds']} paired rounds)", median(ratios) <= SEEKING_GOAL,
                           "seeking"))
    growth = extra.get("growth")
    if growth:
        largest = WINDOWS_TREES[-1]
        ratios = [w / p for w, p in zip(growth[largest], growth["plain"])]
        checks.append((f"{largest} under Wine", f"a report-only run through the real windows ≤ {WINDOWS_PLAIN_GOAL} × "
                       "the plain single-threaded Win32 program", spread(ratios), median(ratios) <= WINDOWS_PLAIN_GOAL,
                       "windows"))
        first = WINDOWS_TREES[0]
        flat = [(b / growth["pairs"][largest]) / (a / growth["pairs"][first])
                for a, b in zip(growth[first], growth[largest])]
        checks.append((f"{', '.join(WINDOWS_TREES)} under Wine", "the windows' time a pair stays flat: at "
                       f"{count(growth['pairs'][largest])} pairs ≤ {WINDOWS_FLAT_GOAL} × at "
                       f"{count(growth['pairs'][first])}", spread(flat), median(flat) <= WINDOWS_FLAT_GOAL, "growth"))
    if wine:
        ratios = [e / a for e, a in zip(wine["engine"], wine["alone"])]
        checks.append((f"many-small / {args.wine_scale} under Wine",
                       "the Win32 engine with its pool ≤ 0.75 × the engine alone on a silent display",
                       f"{spread(ratios)} ({wine['workers']:.0f} workers, {wine['processors']:.0f} processors)",
                       median(ratios) <= 0.75, None))
    if wine:
        ratios = [w / e for e, w in zip(wine["engine"], wine["window"])]
        checks.append((f"many-small / {args.wine_scale} under Wine",
                       "through the real windows ≤ 1.2 × the Win32 engine on a silent display",
                       spread(ratios), median(ratios) <= 1.2, None))
        checks.append(("display-empty under Wine", "the empty run through the real windows ≤ 0.1 s",
                       f"{spread(wine['empty'], 3)} s", median(wine["empty"]) <= 0.1, None))
        held = wine["held"]
        worst = max(max(held[a]) for a in ("paint", "move", "press"))
        checks.append(("held read under Wine", f"while a read is held {HELD_FOR_MS / 1000:.0f} s, a repaint, a move "
                       "and a CANCEL press each answered ≤ 100 ms in every round",
                       f"press {spread(held['press'], 1)}, repaint {spread(held['paint'], 1)}, move "
                       f"{spread(held['move'], 1)} ms", worst <= 100, None))
    for g in groups:
        for c in g["cases"]:
            if c.name == "million":
                continue
            diff, floor = median(c.ratios("diff")), median(c.ratios("floor"))
            if c.name in ("many-small", "mixed"):
                checks.append((c.name, "ours/diff ≤ 0.3 with the pool", f"{spread(c.ratios('diff'))} ({threads_text(c)})",
                               diff <= 0.3))
            elif c.name == "large":
                checks.append((c.name, "ours/floor ≤ 0.6 with the pool", f"{spread(c.ratios('floor'))} ({threads_text(c)})",
                               floor <= 0.6))
            else:
                checks.append((c.name, "ours/diff ≤ 1.0 with the pool", f"{spread(c.ratios('diff'))} ({threads_text(c)})",
                               diff <= 1.0))
            seeking = median(c.ratios("alone", "seeking"))
            if c.name not in PAIRED_CASES or not extra.get("warm"):
                checks.append((c.name, "one file at a time (devices that seek) ≤ 1.05 × the run alone",
                               f"{spread(c.ratios('alone', 'seeking'))} (1 thread)", seeking <= 1.05, None))
            if c.name in ("many-small", "mixed"):
                checks.append((c.name, "ours/diff ≤ 0.85", f"{diff:.2f}", diff <= 0.85))
                checks.append((c.name, "ours/floor ≤ 1.15", f"{floor:.2f}", floor <= 1.15))
            elif c.name == "large":
                share = median(c.rate_shares())
                checks.append((c.name, "rate ≥ 80 % of the floor's 4 MiB read-and-compare rate",
                               f"{share * 100:.0f} %", share >= 0.8))
                checks.append((c.name, "ours/diff ≤ 0.5", f"{diff:.2f}", diff <= 0.5))
            else:
                checks.append((c.name, "ours/diff ≤ 2.5", f"{diff:.2f}", diff <= 2.5))
            peak, budget = c.warm["ours"].metrics["rss_peak_kib"], c.budget_kib()
            checks.append((c.name, MEMORY_GOAL, f"{peak / 1024:.1f} of {budget / 1024:.1f} MiB", peak <= budget))
        if g["name"] == "disjoint" and len(g["cases"]) == 2:
            a, b = g["cases"]
            growth = [y.wall / x.wall for x, y in zip(a.samples["ours"], b.samples["ours"])]
            checks.append(("disjoint", "40,000 files ≤ 2.2 × 20,000 files", spread(growth), median(growth) <= 2.2))
    return [c if len(c) == 5 else (*c, None) for c in checks]


def args_workers(c):
    return f"{c.metric('pfloor', 'threads'):.0f}"


def fl_short(fl):
    return "floor" if fl == "floor" else "parallel floor"


def case_sentence(c):
    """Where a case's time goes, from its measured phases and counts and the floor's."""
    m = c.metric
    # The million pairs have the parallel floor alone, whose times are its threads' sums.
    fl = "floor" if c.has("floor") else "pfloor"
    name = "floor" if fl == "floor" else f"parallel floor (its times summed over its {args_workers(c)} threads)"
    wall, diff, floor = median(c.walls("ours")), median(c.walls("diff")), median(c.walls(fl))
    listed = m("ours", "listed_source") + m("ours", "listed_target")
    listings, records, folders = m("ours", "listings"), m("ours", "listing_records"), m(fl, "folders_listed")
    compare, pairs, data = m("ours", "compare_s"), m("ours", "pairs_compared"), m("ours", "bytes_read")
    f_compare, f_pairs, f_data = m(fl, "compare_s"), m(fl, "pairs_compared"), m(fl, "bytes_read")
    s = (f"Our run takes {seconds(wall)} s (diff {seconds(diff)} s, {name} {seconds(floor)} s). Listing both trees "
         f"takes {seconds(m('ours', 'list_source_s') + m('ours', 'list_target_s'))} s: {count(listings)} listings of "
         f"{count(folders)} folders ({listings / folders if folders else 0:.1f} per folder) with {count(records)} "
         f"records, each with a status call, {records / listed if listed else 0:.2f} per listed file; the {fl_short(fl)} reads "
         f"each folder once, {count(m(fl, 'entries_statted'))} entries with one status call each, in "
         f"{seconds(m(fl, 'list_s'))} s")
    if pairs > 0:
        s += (f". The same-file pass takes {seconds(compare)} s for {count(pairs)} pairs of equal size, "
              f"{compare / pairs * 1e6:.1f} µs per pair, with {count(m('ours', 'files_opened'))} opens, "
              f"{count(m('ours', 'size_queries'))} size queries and {count(m('ours', 'reads'))} reads through the "
              f"file-system layer (a run that only reports opens each file the listing described without a status "
              f"call of its own, and reads once past each end where it would ask both sizes again) "
              f"for {size(data)}")
        if data > 64 << 20:
            s += f" at {data / compare / 1e9:.2f} GB/s"
        if fl == "floor":
            s += (f"; the floor compares its {count(f_pairs)} pairs in {seconds(f_compare)} s, "
                  f"{f_compare / f_pairs * 1e6 if f_pairs else 0:.1f} µs per pair, opening each file relative to its "
                  f"open folder")
            if f_data > 64 << 20:
                s += f" at {f_data / f_compare / 1e9:.2f} GB/s"
        else:
            s += (f"; the parallel floor's threads compare its {count(f_pairs)} pairs in {seconds(f_compare)} s of "
                  f"their time together, opening each file relative to its open folder")
    else:
        s += f". The same-file pass takes {seconds(compare)} s and opens no file, since no names pair"
    if c.has("pfloor") and fl == "floor":
        s += (f". The parallel floor of {args_workers(c)} threads takes {seconds(median(c.walls('pfloor')))} s, "
              f"its threads listing for {seconds(m('pfloor', 'list_s'))} s and comparing for "
              f"{seconds(m('pfloor', 'compare_s'))} s in all")
    return s + (f". Releasing the lists takes {seconds(m('ours', 'release_s'))} s; process start and exit "
                f"{seconds(wall - m('ours', 'wall_s'))} s.")


def pool_sentence(c):
    """Where the time of the run with the pool goes, against the run alone."""
    m = c.metric
    wall, alone = median(c.walls("ours")), median(c.walls("alone"))
    cpu, alone_cpu = median([s.cpu for s in c.samples["ours"]]), median([s.cpu for s in c.samples["alone"]])
    pairs = m("ours", "pairs_compared")
    s = (f"With {threads_text(c)} the run takes {seconds(wall)} s against {seconds(alone)} s alone, and uses "
         f"{seconds(cpu)} s of processor time against {seconds(alone_cpu)} s ({cpu / wall if wall else 0:.1f} "
         f"processors busy on average). The source's list is complete after {seconds(m('ours', 'list_source_s'))} s "
         f"(alone {seconds(m('alone', 'list_source_s'))} s), the target's, listed meanwhile, "
         f"{seconds(m('ours', 'list_target_s'))} s later (alone {seconds(m('alone', 'list_target_s'))} s)")
    if pairs > 0:
        s += (f"; the pass takes {seconds(m('ours', 'compare_s'))} s (alone {seconds(m('alone', 'compare_s'))} s), "
              f"{m('ours', 'compare_s') / pairs * 1e6:.1f} µs per pair on the run's thread, which shows every pair "
              f"in order while the workers compare ahead, and which is busy for {seconds(m('ours', 'compare_cpu_s'))} s "
              f"of it, {m('ours', 'compare_cpu_s') / pairs * 1e6:.2f} µs of processor time a pair")
    return s + "."


def per_pair_row(label, samples):
    """A row of the pass's cost: pairs, the pass's wall time and the run thread's processor time."""
    pairs = median([s.metrics["pairs_compared"] for s in samples])
    wall = [s.metrics["compare_s"] / s.metrics["pairs_compared"] * 1e6 for s in samples]
    cpu = [s.metrics["compare_cpu_s"] / s.metrics["pairs_compared"] * 1e6 for s in samples]
    texts = median([s.metrics.get("log_texts", 0) / s.metrics["pairs_compared"] for s in samples])
    return (f"| {label} | {count(pairs)} | {seconds(median([s.metrics['compare_s'] for s in samples]))} | "
            f"{spread(wall)} | {spread(cpu)} | {texts:.2f} |\n")


def win32_memory_lines(memory, before_bytes):
    """The Win32 build's bytes for each listed file, and whether 10 million files a side fit."""
    b = wine_bytes_per_file(memory)
    per, slope = b["per_file"], b["slope"]
    fixed = max(b["small_added"] - slope * b["small_listed"], 0)
    budget = before_bytes + fixed + 2 * 16 * 1048576
    lists = slope * 2 * 10_000_000
    total = lists + budget
    gib = 1 << 30
    return [f"\nThe Win32 build under Wine: `tools/wine-run build/win32/bench/tp_bench.exe --lists-only 1 SOURCE\\d000\\ "
            f"TARGET\\d000\\` over the first top folder of the million pairs is cancelled as its pass begins; there, "
            f"in the display operation that shows the pass's first text, `GetProcessMemoryInfo` gives the private bytes "
            f"(`PagefileUsage`), against the same before the run; three runs, medians. Under Wine these grow as the "
            f"heap's pages are touched, not as memory is committed (the workers' comparison scratch, which the pool "
            f"allocates as it starts, before the lists, shows in them only once the pass touches it), so they measure the heap that the lists "
            f"fill. The lists of {count(b['listed'])} files added {size(b['added'])}: **{per:.0f} B for each listed "
            f"file**. Over the first lower folder alone ({count(b['small_listed'])} files) the run added "
            f"{size(b['small_added'])}: each file more costs {slope:.0f} B, and {size(fixed)} is the run's fixed cost "
            f"(its threads and their first heap pages).\n",
            f"\nTen million files a side in a large-address-aware 32-bit process: {slope:.0f} B × 2 × 10,000,000 = "
            f"{lists / gib:.2f} GiB of lists, plus the budget of {size(budget)} (the process's private bytes before the "
            f"run, {size(before_bytes)}; the run's fixed cost, {size(fixed)}; the two 16 MiB comparison buffers) = "
            f"**{total / gib:.2f} GiB**, against the 4 GiB of address space that 64-bit Windows gives it "
            f"({'fits' if total < 4 * gib else 'does not fit'}: {total / (4 * gib) * 100:.0f} %) and the 2 GiB of a "
            f"process that is not large-address-aware ({'fits' if total < 2 * gib else 'does not fit'}: "
            f"{total / (2 * gib) * 100:.0f} %). The address space also holds the program, the system's libraries, the "
            f"threads' stacks and the workers' comparison scratch, and a heap this large needs it in few pieces, so "
            f"what counts is the margin left.\n"]


def scale_sections(cases, wine, args, extra):
    """The sections of the scale goals: the pass's cost a pair, memory, the cold round,
    the windows' growth under Wine."""
    by_name = {c.name: c for c in cases}
    w = ["\n## The pass's cost a pair\n\nThe processor time of the run's own thread (`CLOCK_THREAD_CPUTIME_ID`, read "
         "on the thread that calls `DeleteProcess`, in the display operations that show the texts "
         "\"■ファイルの比較及び削除を開始します\" and the next stage's) over the same-file pass, and the pass's wall "
         "time between the same two texts, each divided by the pairs compared; medians of the rounds, with the "
         "smallest and largest. Log texts: the log texts the run showed in all, per pair.\n\n"
         "| run | pairs | pass s | pass wall µs a pair | run's thread µs a pair | log texts a pair |\n"
         "|---|---|---|---|---|---|\n"]
    for name in ("many-small", "mixed", "million"):
        if name in by_name and by_name[name].metric("ours", "pairs_compared") > 0:
            w.append(per_pair_row(f"{name}, report only (ours)", by_name[name].samples["ours"]))
    deleted = extra.get("delete")
    if deleted:
        w.append(per_pair_row("many-small, deleting", deleted["samples"]))
        w.append(f"\nThe run with deletion: `{args.bench} --delete-files 1 --subfolders 1 --empty-folders 0 --workers "
                 f"machine --devices parallel {deleted['case'].folders[0]} {deleted['copy']}`, each of "
                 f"{len(deleted['samples'])} rounds (after one untimed) over a fresh copy of the target made with "
                 "`cp -r` outside the time, so that every target file is a file of its own.\n")
    many = extra.get("messages")
    if many:
        w.append(per_pair_row("many messages, deleting, alone", many["alone"]))
        w.append(per_pair_row("many messages, deleting (ours)", many["ours"]))
        w.append(f"\nThe run with many messages: `{args.bench} --delete-files 1 --subfolders 1 --empty-folders 0 "
                 f"--workers 0` (alone) and `--workers machine --devices parallel` (ours) over {many['source']} and "
                 f"a fresh copy of its target ({many['copy']}, `cp -a` outside the time), "
                 f"{len(many['ours'])} rounds each in alternating order after one untimed: every third pair is one "
                 "file under both names (two links to it, a message), every third differs in its last byte, the "
                 "rest are identical and deleted.\n")
    # Memory.
    w.append("\n## Memory\n\nOur peak resident memory less the process's size before the run (both `ru_maxrss`, read "
             "by tp_bench in the warm-up run), per listed file. Beside it, from glibc's `mallinfo2` (the bytes of the "
             "blocks handed out): the heap of small blocks in use once both lists are complete, as the pass begins, "
             "less the heap before the run (the large blocks that are mapped on their own, such as the comparison "
             "buffers, left out), and what the release of the lists at the end of the run gives back, each per listed "
             "file; and the mean relative path that each entry holds.\n\n"
             "| case | listed files | peak − start | per listed file | heap as the pass begins, per file | "
             "freed by the release, per file | mean path |\n|---|---|---|---|---|---|---|\n")
    for c in cases:
        m = c.warm["ours"].metrics
        listed = m.get("listed_source", 0) + m.get("listed_target", 0)
        paths = (c.facts[0][2] + c.facts[1][2]) / (c.facts[0][0] + c.facts[1][0]) if c.facts[0][0] else 0
        w.append(f"| {c.name} | {count(listed)} | {size((m['rss_peak_kib'] - m['rss_start_kib']) * 1024)} | "
                 f"{c.bytes_per_file():.0f} B | {c.lists_bytes_per_file():.0f} B | {c.released_bytes_per_file():.0f} B | "
                 f"{paths:.0f} B |\n")
    memory = extra.get("wine_memory")
    if memory:
        w.extend(win32_memory_lines(memory, median([s.metrics["heap_before"] for s in memory["large"]])))
    else:
        w.append("\nThe Win32 build's memory under Wine was not measured in this run.\n")
    # The cold round.
    cold, warm = extra.get("cold"), extra.get("warm")
    if cold or warm or extra.get("cold_skipped"):
        w.append("\n## Cold and warm\n\n")
    if cold:
        w.append(f"The cold round: before every timed run the page cache is dropped (`sync; echo 3 > "
                 f"/proc/sys/vm/drop_caches`: data, dentries and inodes), so each run reads the trees from the "
                 f"virtual disk. {cold['rounds']} rounds after one untimed warm-up of each program; in each round "
                 "ours and diff run back to back, and so do the run one file at a time and the run alone, each pair "
                 "in an order that alternates from round to round; the ratios are per round. The warm paired rounds "
                 f"({warm['rounds'] if warm else 0}) are the same without the drop.\n\n")
    elif extra.get("cold_skipped"):
        w.append(f"The cold round was skipped: {extra['cold_skipped']}. The warm paired rounds below run ours and "
                 "diff back to back, and so the run one file at a time and the run alone, each pair in an order "
                 "that alternates from round to round.\n\n")
    if cold or warm:
        w.append("| case | cache | ours s | diff s | seeking s | alone s | ours/diff | seeking/alone |\n"
                 "|---|---|---|---|---|---|---|---|\n")
        for paired in (cold, warm):
            if not paired:
                continue
            for name in PAIRED_CASES:
                t = {p: median([x.wall for x in paired["samples"][name, p]]) for p in PAIRED_PROGRAMS}
                w.append(f"| {name} | {'cold' if paired['cold'] else 'warm'} | {seconds(t['ours'])} | "
                         f"{seconds(t['diff'])} | {seconds(t['seeking'])} | {seconds(t['alone'])} | "
                         f"{spread(paired_ratios(paired, name, 'ours', 'diff'))} | "
                         f"{spread(paired_ratios(paired, name, 'seeking', 'alone'))} |\n")
    # The windows' growth.
    growth = extra.get("growth")
    if growth:
        largest = WINDOWS_TREES[-1]
        ratios = [a / b for a, b in zip(growth[largest], growth["plain"])]
        w.append(f"\n## The windows' growth under Wine\n\n`tools/wine-run build/win32/tp_guibench.exe SOURCE TARGET "
                 f"FOLDER` (a report-only run through TwinPurger.exe's real windows, timed from the press of Run to "
                 f"OK) over trees of identical pairs of 1 to 16 KiB, 25 to a folder, and `tools/wine-run "
                 f"build/win32/bench/tp_plain.exe SOURCE TARGET` over the largest: a plain single-threaded Win32 "
                 f"program that lists both trees with FindFirstFileW/FindNextFileW and opens, reads, compares and "
                 f"closes each pair of equal size (CreateFileW, ReadFile, CloseHandle), showing nothing. "
                 f"{len(growth['plain'])} rounds, the four runs in an order rotated by one each round.\n\n"
                 "| tree | pairs | through the windows s | ms a pair |\n|---|---|---|---|\n")
        for name in WINDOWS_TREES:
            pairs = growth["pairs"][name]
            w.append(f"| {name} | {count(pairs)} | {cell(None, growth[name], 3)} | "
                     f"{cell(None, [x / pairs * 1e3 for x in growth[name]], 3)} |\n")
        pairs = growth["pairs"][largest]
        w.append(f"| {largest}, the plain program | {count(pairs)} | {cell(None, growth['plain'], 3)} | "
                 f"{cell(None, [x / pairs * 1e3 for x in growth['plain']], 3)} |\n")
        w.append(f"\nThrough the windows against the plain program over {count(pairs)} pairs, round by round: "
                 f"{spread(ratios)}.\n")
    return w


def misses_explained(cases, checks, args, extra):
    """For every goal not met, where the time (or the memory) goes, from what was measured."""
    by_name = {c.name: c for c in cases}
    w = []
    for case, goal, measured, met, kind in checks:
        if met or kind is None:
            continue
        name = case.split(",")[0].split(" ")[0]
        c = by_name.get(name)
        text = None
        if kind == "pfloor" and c:
            m = c.metric
            pairs = m("ours", "pairs_compared")
            ours_cpu, floor_cpu = median([x.cpu for x in c.samples["ours"]]), median([x.cpu for x in c.samples["pfloor"]])
            listing = m("ours", "list_source_s") + m("ours", "list_target_s")
            text = (f"ours takes {seconds(median(c.walls('ours')))} s, the parallel floor "
                    f"{seconds(median(c.walls('pfloor')))} s. Our lists take {seconds(listing)} s (the source's "
                    f"{seconds(m('ours', 'list_source_s'))} s, the target's after it {seconds(m('ours', 'list_target_s'))} s)"
                    f" and the pass {seconds(m('ours', 'compare_s'))} s, {m('ours', 'compare_s') / pairs * 1e6 if pairs else 0:.2f} µs "
                    f"a pair, during which the run's own thread is busy {seconds(m('ours', 'compare_cpu_s'))} s "
                    f"({m('ours', 'compare_cpu_s') / pairs * 1e6 if pairs else 0:.2f} µs a pair). The workers begin the pass's "
                    f"comparisons while the target is still being listed, on the source folders whose target folders are "
                    f"all listed, but only in the time the listing leaves them: "
                    f"{m('ours', 'files_opened_before_pass') / 2:,.0f} pairs were opened before the pass began, at most "
                    f"one window ahead, while the listing keeps the workers busy (the floor's threads list and compare "
                    f"each pair of folders at once). The whole run uses "
                    f"{seconds(ours_cpu)} s of processor time, the floor {seconds(floor_cpu)} s.")
        elif kind == "pass" and c:
            m = c.metric
            pairs = m("ours", "pairs_compared")
            text = (f"the run's thread is busy {m('ours', 'compare_cpu_s') / pairs * 1e6:.2f} µs a pair of the "
                    f"pass's {m('ours', 'compare_s') / pairs * 1e6:.2f} µs: it forms the pairs and hands them to the "
                    f"workers, takes each result, and formats and shows {m('ours', 'log_texts') / pairs:.2f} log "
                    f"texts and {m('ours', 'status_texts') / pairs:.2f} status texts a pair (the display only counts "
                    f"them); for the rest of the pass's wall time it does not run: it waits for the workers' results, or for a processor.")
        elif kind == "memory" and c:
            paths = (c.facts[0][2] + c.facts[1][2]) / (c.facts[0][0] + c.facts[1][0])
            text = (f"the peak is {c.bytes_per_file():.0f} B above the start for each listed file, of which the heap "
                    f"of small blocks holds {c.lists_bytes_per_file():.0f} B once both lists are complete, as the pass "
                    f"begins; the release at the end gives back {c.released_bytes_per_file():.0f} B a file. The relative "
                    f"paths are {paths:.0f} B on average, nearly all of it the file's own name, which each entry holds "
                    f"with its end and 19 B of its own fields (a folder's path is held once for its files); the "
                    f"remainder of the peak is the comparison buffers that the workers have touched and their stacks.")
        elif kind == "delete":
            d = extra["delete"]["samples"]
            cpu = median([x.metrics["compare_cpu_s"] / x.metrics["pairs_compared"] * 1e6 for x in d])
            base = by_name.get("many-small")
            report = median(base.pass_per_pair()) if base else 0
            text = (f"with deletion the run's thread spends {cpu:.2f} µs a pair against {report:.2f} µs reporting "
                    f"only: the difference, {cpu - report:.2f} µs, is the deletion itself, which the run's thread makes "
                    "(the removal of the file by its full path) besides its log line.")
        elif kind == "pace":
            pace = extra["delete_pace"]
            ours, find = pace["samples"]["ours"], pace["samples"]["find"]
            cpu = [median([x.cpu for x in xs]) for xs in (ours, find)]
            thread = median([x.metrics["compare_cpu_s"] for x in ours])
            text = (f"ours takes {seconds(median([x.wall for x in ours]))} s against find's "
                    f"{seconds(median([x.wall for x in find]))} s, with {cpu[0]:.2f} s of processor time against "
                    f"{cpu[1]:.2f} s, {thread:.2f} s of it the run's thread over the pass: the removals wait for the "
                    "device alike, and the run's thread, which makes every deletion one after the other, adds to each "
                    "the pair's opens, checks, close and log line; find does nothing but the removal.")
        elif kind in ("cold", "seeking"):
            paired = extra["cold"] if ", cold" in case else extra["warm"]
            samples = paired["samples"]
            pick = ("ours", "diff") if kind == "cold" else ("seeking", "alone")
            parts = []
            for p in pick:
                xs = samples[name, p]
                part = f"{p} {seconds(median([x.wall for x in xs]))} s"
                if "list_source_s" in xs[0].metrics:
                    lists = median([x.metrics["list_source_s"] + x.metrics["list_target_s"] for x in xs])
                    part += (f" (lists {seconds(lists)} s, pass {seconds(median([x.metrics['compare_s'] for x in xs]))} s, "
                             f"processor {seconds(median([x.cpu for x in xs]))} s)")
                parts.append(part)
            text = "; ".join(parts) + "."
        elif kind == "network":
            net = extra["network"]
            o = lambda key: median([x.metrics.get(key, 0) for x in net["samples"]["ours"]])
            walls = {p: seconds(median([x.wall for x in net["samples"][p]])) for p in NETWORK_PROGRAMS}
            text = (f"ours takes {walls['ours']} s against diff's {walls['diff']} s and the run alone's "
                    f"{walls['alone']} s, with a round trip of {median(net['rtt']):.1f} ms: its lists take "
                    f"{seconds(o('list_source_s'))} s (the source's) and {seconds(o('list_target_s'))} s (the "
                    f"target's, after it), its pass {seconds(o('compare_s'))} s for {count(o('pairs_compared'))} "
                    f"pairs, with {count(o('files_opened'))} opens and {count(o('reads'))} reads.")
        elif kind == "stats":
            e = next(x for x in extra["stats"] if x["case"] == case)
            where = ("the listing describes each file once (`fstatat` of the folder's entry), and `opendir` "
                     "describes each folder; a pass that only reports opens each file as listed, with no status "
                     "call of its own")
            if "deleting" in case:
                where = ("besides the listing's one a file, a delete run describes both files of every pair as it "
                         "opens them, for the stamps that the checks just before the deletion measure against, "
                         "and looks at each name again right before its target goes: the source's, that it still "
                         "leads to the file compared, unchanged, and the target's, that it is no link and still the "
                         "file compared (twice: the link check, and the last look of the removal itself). Those "
                         "looks are what keeps a file changed or replaced since its comparison from ever being "
                         "deleted, so they stay")
            text = f"the calls by name: {stats_names(e)}. Where they come from: {where}."
        elif kind in ("windows", "growth"):
            g = extra["growth"]
            per = ", ".join(f"{median(g[n]) / g['pairs'][n] * 1e3:.3f} ms a pair at {count(g['pairs'][n])}"
                            for n in WINDOWS_TREES)
            largest = WINDOWS_TREES[-1]
            text = (f"through the windows {per}; the plain program {median(g['plain']) / g['pairs'][largest] * 1e3:.3f} "
                    f"ms a pair. See the costs of the display operations under Wine below.")
        if text:
            w.append(f"- {case}: {goal}: {text}\n")
    if not w:
        return []
    return ["\n## Why a goal is not met\n\n"] + w

def cell(c, values, digits=2):
    """A spread, or a dash where a program did not run over the case."""
    return spread(values, digits) if values else "—"


def base_section(cases, args):
    """Ours against the engine of the base commit, case by case, from the same rounds."""
    based = [c for c in cases if c.has("base")]
    if not based:
        return []
    w = [f"\n## Against the base engine\n\nThe engine of {args.base_name} (`make bench BASE=...`: a worktree of that "
         f"commit under build/, its tp_bench built natively as ours) runs in every round beside ours, with the same "
         f"options, `{' '.join(tool_command('base', ['SOURCE', 'TARGET'], args)[0])}`; ours/base is the median of "
         "the per-round ratios, with the smallest and largest in brackets. System time and involuntary context "
         "switches are the medians of each process's own, from `wait4`.\n\n"
         "| case | ours s | base s | ours/base | system s (ours / base) | involuntary switches (ours / base) |\n"
         "|---|---|---|---|---|---|\n"]
    for c in based:
        of = lambda tool, key: median([getattr(s, key) for s in c.samples[tool]])
        w.append(f"| {c.name} | {seconds(median(c.walls('ours')))} | {seconds(median(c.walls('base')))} | "
                 f"{spread(c.ratios('base'))} | {seconds(of('ours', 'system'))} / {seconds(of('base', 'system'))} | "
                 f"{count(of('ours', 'preempted'))} / {count(of('base', 'preempted'))} |\n")
    return w


def doc_write(groups, checks, wine, args, started, minutes, sweep=None, extra=None):
    extra = extra or {}
    cases = [c for g in groups for c in g["cases"]]
    shown = lambda tool: " ".join(tool_command(tool, folders, args)[0])
    folders = [f"{args.trees}/CASE/source", f"{args.trees}/CASE/target"]
    commit = command_output("git log -1 --format='%h %s'")
    dirty = command_output("git status --porcelain --untracked-files=no | head -1")
    os_name = command_output("grep -m1 PRETTY_NAME /etc/os-release | cut -d'\"' -f2")
    cpu = command_output("grep -m1 '^model name' /proc/cpuinfo | sed 's/.*: //'")
    memory = command_output("awk '/^MemTotal/ {printf \"%.1f GiB\", $2/1048576}' /proc/meminfo")
    fs = command_output(f"df -T '{args.trees}' | awk 'NR==2 {{print $2 \" on \" $1}}'")
    gcc = command_output("gcc -dumpfullversion")
    peers = command_output("diff --version | head -1"), command_output("rsync --version | head -1 | sed 's/  */ /g'")
    u = platform.uname()
    w = []
    w.append("# Benchmarks\n\nThis file is written by `make bench` (bench/bench.sh, which runs `bench/benchrun.py`); "
             "every number in it is measured by that run. Run `make bench` again to renew it.\n\n")
    if args.scale != 1:
        w.append(f"**Trees scaled down by {args.scale}: a trial of the benchmark, not a measurement of the "
                 "goals.**\n\n")
    under_wine = f", {args.wine_rounds} rounds under Wine" if wine else ""
    w.append(f"Measured {started}, {minutes:.0f} minutes, {args.rounds} rounds per case{under_wine}, at commit "
             f"{commit}{' (with uncommitted changes)' if dirty else ''}.\n\n")
    w.append("## Machine\n\n")
    w.append(f"- CPU: {cpu}; {os.cpu_count()} logical CPUs online, {len(os.sched_getaffinity(0))} usable by this "
             "process; the machine is shared with other builds.\n")
    w.append(f"- Memory: {memory}; trees on {fs}.\n")
    w.append(f"- System: {u.system} {u.release} {u.machine}; {os_name}.\n")
    w.append(f"- Build: the native build (CMake RelWithDebInfo: gcc {gcc}, -O2 -g).\n")
    w.append(f"- Peers: {peers[0]}; {peers[1]}.\n\n")
    w.append("## Commands\n\n")
    w.append(f"- ours: `{shown('ours')}` — the whole run sequence `DeleteProcess` on a silent display: delete "
             "nothing, search subfolders, keep empty folders, so the trees stay for the next round; with the workers "
             "the machine suggests (at most 12 natively), and the devices taken to answer that they have no seek "
             "penalty, as a solid-state disk answers: the virtual disk of this machine reports itself rotational "
             f"(its answer here: {cases[0].metric('ours', 'seek_penalty_source') if cases else 0:.0f}, 1 meaning a "
             "seek penalty), though the trees are read from the page cache.\n")
    w.append(f"- alone: `{shown('alone')}` — the same run without workers, on the run's own thread: the "
             "sequential walk and pass, one folder and one file after the other.\n")
    w.append(f"- seeking: `{shown('seeking')}` — the run as on devices that report a seek penalty: both trees "
             "listed and read one file at a time in list order.\n")
    w.append(f"- diff: `{shown('diff')}`\n")
    w.append(f"- rsync: `{shown('rsync')}`\n")
    w.append(f"- floor: `{shown('floor')}` — the least one thread can do: per file a directory read with a status "
             "call (`readdir`, `fstatat`); per pair of equal size an open, 4 MiB reads of both files, `memcmp` of "
             "both buffers and a close.\n")
    w.append(f"- parallel floor: `{shown('pfloor')}` — the same work by {args.workers} threads, as many as our run's "
             "workers: the threads take pairs of folders from one shared queue; each lists and merges its pair, "
             "compares its pairs of files and queues the pairs of subfolders it found.\n\n")
    w.append("Output goes to /dev/null, but for the measures that ours and the floor print, which are kept in "
             "memory. Every program is timed as a whole process, spawn to exit. Each case gets one untimed warm-up "
             f"run of every program, then {args.rounds} rounds in which the seven run one after the other in an order "
             "rotated by one each round (the two disjoint trees alternate within each round); the million pairs get "
             f"{args.million_rounds} rounds of ours, alone, the parallel floor and diff ({RSYNC_MILLION_NOTE}). Times "
             "are medians; a ratio is the median of the per-round ratios ours/peer, with the smallest and largest in "
             "brackets.\n\n")
    w.append("## Trees\n\n| case | files per side | bytes (source / target) | shape |\n|---|---|---|---|\n")
    for c in cases:
        (fs, bs, _), (ft, bt, _) = c.facts
        w.append(f"| {c.name} | {count(fs)} / {count(ft)} | {size(bs)} / {size(bt)} | {SHAPES[c.name]} |\n")
    w.append("\n## Times\n\n| case | ours: workers, processors | ours s | diff s | rsync s | floor s | parallel "
             "floor s | alone s | seeking s | ours/diff | ours/rsync | ours/floor | ours/parallel floor | floor/diff | "
             "ours/alone | seeking/alone |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n")
    for c in cases:
        times = " | ".join(seconds(median(c.walls(t))) if c.has(t) else "—" for t in TOOLS)
        r = lambda peer, of="ours": c.ratios(peer, of) if c.has(peer, of) else []
        w.append(f"| {c.name} | {threads_text(c)} | {times} | {cell(c, r('diff'))} | {cell(c, r('rsync'))} | "
                 f"{cell(c, r('floor'))} | {cell(c, r('pfloor'))} | {cell(c, r('diff', 'floor'))} | "
                 f"{cell(c, r('alone'))} | {cell(c, r('alone', 'seeking'))} |\n")
    w.append(f"\nfloor/diff shows how close diff itself comes to the floor on each shape of tree. diff, rsync, the "
             f"floor, alone and seeking use one thread each; ours and the parallel floor {args.workers}.\n")
    if sweep:
        w.append("\n## Workers\n\nOur run with each count of workers (0: alone), the same devices answer as ours, "
                 f"{len(next(iter(sweep.values())))} rounds, on {cases[0].metric('ours', 'processors'):.0f} "
                 "processors shared with other builds: the measure behind the workers the machine suggests (as many "
                 "as it has processors, at most 12 natively and 3 in the Win32 build; none on one processor).\n\n"
                 "| case | " + " | ".join(f"{n} workers s" for n in WORKER_COUNTS) + " |\n|---|"
                 + "---|" * len(WORKER_COUNTS) + "\n")
        for name in sorted({k[0] for k in sweep}):
            w.append(f"| {name} | " + " | ".join(spread(sweep[name, n], 3) for n in WORKER_COUNTS) + " |\n")
    w.append("\n## Our runs\n\n| case | listed (source / target) | pairs compared | identical | bytes read | list s | "
             "same-file pass s | release s | peak memory (budget) | diff / rsync peak |\n"
             "|---|---|---|---|---|---|---|---|---|---|\n")
    for c in cases:
        m = c.metric
        peak = c.warm["ours"].metrics["rss_peak_kib"] / 1024
        peer_peaks = [f"{c.warm[t].rss_kib / 1024:.1f}" if t in c.warm else "—" for t in ("diff", "rsync")]
        listing = m("ours", "list_source_s") + m("ours", "list_target_s")
        w.append(f"| {c.name} | {count(m('ours', 'listed_source'))} / {count(m('ours', 'listed_target'))} | "
                 f"{count(m('ours', 'pairs_compared'))} | {count(m('ours', 'identical'))} | "
                 f"{size(m('ours', 'bytes_read'))} | {seconds(listing)} | {seconds(m('ours', 'compare_s'))} | "
                 f"{seconds(m('ours', 'release_s'))} | {peak:.1f} MiB ({c.budget_kib() / 1024:.1f} MiB) | "
                 f"{peer_peaks[0]} / {peer_peaks[1]} MiB |\n")
    w.append("\nPeak memory is `ru_maxrss` of the whole process in its warm-up run, which GNU time starts (one that "
             "the Python runner starts counts the runner's own resident memory in its peak); the budget is its size "
             "before the run plus the two 16 MiB comparison buffers plus 64 bytes and the relative path per listed "
             "file.\n")
    w.extend(scale_sections(cases, wine, args, extra))
    w.extend(base_section(cases, args))
    if extra and extra.get("delete_pace"):
        w.extend(delete_pace_section(extra["delete_pace"]))
    if extra and extra.get("network"):
        w.extend(network_section(extra["network"]))
    if extra and extra.get("stats"):
        w.extend(stats_section(extra["stats"]))
    w.append("\n## Goals\n\n| case | goal | measured | met |\n|---|---|---|---|\n")
    for case, goal, measured, met, _ in checks:
        w.append(f"| {case} | {goal} | {measured} | {'yes' if met else '**no**'} |\n")
    w.extend(misses_explained(cases, checks, args, extra))
    if not wine:
        w.append("\nThe goals for the Win32 program under Wine (a many-small run through the real windows against "
                 "the Win32 engine on a silent display, the empty run through the windows, the windows' answers "
                 "while a read is held) were not measured in this run.\n")
    else:
        ratios = [b / a for a, b in zip(wine["engine"], wine["window"])]
        cpus = len(os.sched_getaffinity(0))
        tree = f"{args.trees_wine}/many-small"
        roots = f"{windows_path(tree + '/source')} {windows_path(tree + '/target')}"
        w.append("\n## Under Wine\n\nThe Win32 build under Wine on a virtual X display (Xvfb) with unmanaged "
                 "windows, as in the tests: `tp_bench.exe`, the same run on a silent display, against "
                 "`tp_guibench.exe`, which starts TwinPurger.exe over a Config.dat holding the pair (delete nothing, "
                 "search subfolders), presses Run and times until the progress window's button reads OK. "
                 f"The many-small tree is divided by {args.wine_scale} ({count(50000 / args.wine_scale)} files per "
                 f"side), which keeps the runs under Wine short. Commands: `tools/wine-run build/win32/bench/"
                 f"tp_bench.exe {roots}` and `tools/wine-run build/win32/tp_guibench.exe {roots} "
                 f"{windows_path('build/bench/wine-run')}` (each prints its own time, which is the one taken; Wine's "
                 f"start is outside it). tp_bench.exe runs the engine with the workers the machine suggests "
                 f"({wine['workers']:.0f} on {wine['processors']:.0f} processors; the devices asked, which under Wine "
                 f"answer {wine['devices']:.0f}, no answer), as TwinPurger.exe does on the thread of its run, while "
                 "the window's thread shows the shared progress record on a 40 ms timer; `tp_bench.exe --workers 0` "
                 "runs the same engine alone, on its one thread. Each round runs, in an order rotated by one from "
                 "round to round, the engine, the windows, the empty run through the windows (the display-empty "
                 "tree), the held read below and the engine alone, after an untimed warm-up of each; "
                 f"{len(ratios)} rounds. The ratio windows/engine is the median of the per-round ratios, with the "
                 "smallest and largest in brackets; the display trees after them are single runs.\n\n")
        w.append("| run | engine without a window s | through the windows s | windows/engine |\n|---|---|---|---|\n")
        w.append(f"| many-small / {args.wine_scale} | {seconds(median(wine['engine']))} | "
                 f"{seconds(median(wine['window']))} | {spread(ratios)} |\n")
        pooled = [e / a for e, a in zip(wine["engine"], wine["alone"])]
        w.append(f"\nThe engine with its pool against the engine alone over the same tree, round by round: "
                 f"{seconds(median(wine['engine']))} s against {seconds(median(wine['alone']))} s, "
                 f"pool/alone {spread(pooled)}.\n\n")
        for name, shape in DISPLAY_TREES:
            e, v = wine[name]
            w.append(f"| {name} ({shape}) | {seconds(e)} | {seconds(v)} | {v / e if e > 0 else 0:.1f} |\n")
        # The display trees differ by one kind of display operation each.
        v = {name: wine[name][1] for name, _ in DISPLAY_TREES}
        ms = lambda s: "under 0.1 ms" if s < 0.0001 else f"{s * 1e3:.2f} ms"
        title = (v["display-titles"] - v["display-empty"]) / 300
        entry = (v["display-sizes"] - 2 * v["display-titles"] + v["display-empty"]) / 300
        compare = (v["display-contents"] - v["display-sizes"]) / 300
        line = (v["display-same"] - v["display-contents"]) / 300
        w.append(f"\nThe empty run through the windows, once in each round: {spread(wine['empty'], 3)} s.\n")
        held = {a: spread(wine["held"][a], 1) for a in HELD_ANSWERS}
        w.append(f"\nThe held read: `cd {HELD_FOLDER} && TP_HELD_READ_MS={HELD_FOR_MS} ../../../../tools/wine-run "
                 f"{HELD_COMMAND[0]} '{HELD_COMMAND[1]}'` hosts the real main and progress windows in a test program "
                 "over a file system that holds the read of a source file's second chunk during a run (report and "
                 f"delete, subfolders searched); {len(wine['held']['press'])} rounds, medians in ms with the smallest "
                 f"and largest in brackets. While the read was held ({held['held']} ms), the progress window was "
                 f"repainted in {held['paint']} ms after an invalidation of all of it, moved in {held['move']} ms, "
                 f"and a CANCEL press was taken in {held['press']} ms; once the read returned, the run stopped at the "
                 f"report after its chunk and showed OK in {held['stop']} ms.\n")
        w.append("\nWhere the time goes through the windows, from the differences between the display trees (single "
                 f"runs): a title update per listed file costs {ms(title)}, the status line and overall bar per source "
                 f"entry {ms(entry)}, the two per-file bar updates of a comparison {ms(compare)}, and a log line "
                 f"{ms(line)}; the engine without a window spends {ms(wine['display-same'][0] / 300)} per identical "
                 "pair in all.\n")
    w.append("\n## Where the time goes\n\n")
    w.extend(f"- {c.name}: {case_sentence(c)} {pool_sentence(c)}\n" for c in cases)
    w.append("\n## Noise\n\nThe machine's CPUs are shared with other engineers' builds, so single runs vary; the load "
             "average (1, 5, 15 minutes) around each case was:")
    if wine:
        w.append(f" the Wine rounds {wine['load'][0]} → {wine['load'][1]};")
    w.extend(f" {g['name']} {g['load'][0]} → {g['load'][1]};" for g in groups)
    if extra.get("network") and "load" in extra["network"]:
        w.append(f" network {extra['network']['load'][0]} → {extra['network']['load'][1]};")
    w.append(" the brackets of the ratios above show how far single rounds strayed from the median.\n")
    with open(args.doc + ".tmp", "w") as f:
        f.write("".join(w))
    os.replace(args.doc + ".tmp", args.doc)
    print(f"benchrun: wrote {args.doc}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--trees", required=True, help="the folder of the benchmark trees")
    parser.add_argument("--bench", required=True, help="tp_bench")
    parser.add_argument("--floor", required=True, help="tp_floor")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--scale", type=int, default=1, help="the trees' scale, for the table")
    parser.add_argument("--doc", help="the Markdown file to write")
    parser.add_argument("--wine-trees", dest="trees_wine", help="the trees of the runs under Wine; none: no such runs")
    parser.add_argument("--wine-scale", type=int, default=10)
    parser.add_argument("--wine-rounds", type=int, default=9)
    parser.add_argument("--wine-growth-rounds", type=int, default=5)
    parser.add_argument("--million-rounds", type=int, default=3)
    parser.add_argument("--cold-rounds", type=int, default=5)
    parser.add_argument("--base-bench", help="tp_bench of the base commit, run beside ours in every round")
    parser.add_argument("--base-name", default="", help="the base commit, as the table names it")
    parser.add_argument("--network-rounds", type=int, default=3)
    parser.add_argument("--treerun", help="tp_treerun, for the network target's check that the pool shows what "
                        "the run alone shows")
    parser.add_argument("groups", nargs="+", choices=[*GROUPS, "messages", "network", "stats"])
    args = parser.parse_args()

    started = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    start = time.monotonic()
    args.workers = workers_machine(args)
    extra = {}
    wine = wine_run(args) if args.trees_wine else None
    if args.trees_wine:
        extra["growth"] = wine_growth_run(args)
        extra["wine_memory"] = wine_memory_run(args)
    groups = [group_run(g, args) for g in args.groups if g in GROUPS]
    sweep = workers_run(groups, args)
    if "many-small" in args.groups:
        extra["delete"] = delete_run(args)
        extra["delete_pace"] = delete_pace_run(args)
    if "messages" in args.groups:
        extra["messages"] = messages_run(args)
    if "network" in args.groups:
        extra["network"] = network_run(args)
    if "stats" in args.groups:
        extra["stats"] = stats_run(args)
    if all(name in args.groups for name in PAIRED_CASES):
        extra["warm"] = paired_run(args, cold=False)
        if os.geteuid() == 0:
            extra["cold"] = paired_run(args, cold=True)
        else:
            extra["cold_skipped"] = f"this run was not root (`id -u` = {os.geteuid()}), and only root drops the page cache"
    checks = goals_check(groups, wine, args, extra)

    print(f"\n{'case':<13} " + " ".join(f"{t:>8}" for t in TOOLS) + f"  {'ours/diff':<18} {'ours/floor':<18} "
          "ours/parallel floor")
    for c in [c for g in groups for c in g["cases"]]:
        times = " ".join(f"{median(c.walls(t)):8.3f}" if c.has(t) else f"{'—':>8}" for t in TOOLS)
        r = lambda peer: spread(c.ratios(peer)) if c.has(peer) else "—"
        print(f"{c.name:<13} {times}  {r('diff'):<18} {r('floor'):<18} {r('pfloor'):<18} base {r('base')}")
    print()
    for case, goal, measured, met, _ in checks:
        print(f"{case:<13} {'met' if met else 'MISS':<4} {goal}: {measured}")
    if args.doc:
        doc_write(groups, checks, wine, args, started, (time.monotonic() - start) / 60, sweep, extra)


if __name__ == "__main__":
    main()
