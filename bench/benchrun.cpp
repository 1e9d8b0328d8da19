// tp_benchrun: times our run against `diff -rqs`, `rsync -rcn` and the floor on the
// benchmark trees, in alternation on the same warm page cache, and writes the table.
//
//   tp_benchrun --top DIR --trees DIR --bench PROGRAM --floor PROGRAM --rounds N
//               [--scale N] [--doc FILE] GROUP...
//
// Groups: many-small, large, disjoint (its 20,000 and 40,000 trees round by round, so
// that the growth is a paired measure), mixed. Every program is timed as a whole
// process, from fork to exit; each round runs the four in a rotated order after one
// untimed warm-up run of each. Medians of times and of the per-round ratios are
// reported, with the range of the ratios as the measure of the noise.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Times four programs as child processes over prepared trees and turns the samples into a console
// table, a list of goal checks and, if asked, a Markdown report. main reads the options into
// file-level statics; GroupRun then fills one GroupResult per group through ToolRun and
// ProgramTime, and GoalsCheck and DocWrite work from those results. The statistics are taken over
// per-round vectors in which index r means the same round for each program, and this is what makes
// the ratios paired. Figures from Wine are not measured here: WineRead loads them from a file into
// the shared Wine record, which has to happen before the goals are checked.
enum Tool { ToolOurs, ToolDiff, ToolRsync, ToolFloor, ToolCount };
static const char* const ToolNames[ToolCount] = {"ours", "diff", "rsync", "floor"};

// One timed run of one program. Metrics holds what the program printed about itself, so it stays
// empty for diff and rsync, whose output is discarded; GroupRun adds the memory budget to it for
// our own runs.
struct Sample {
    double Wall;
    long MaxRssKib;
    std::map<std::string, double> Metrics;
};

// Samples[tool][r] belongs to round r. GroupRun appends one sample per program in each round and
// gives up on the first failure, so in a finished group the four vectors have equal length and can
// be indexed together.
struct CaseResult {
    std::string Name;
    std::vector<Sample> Samples[ToolCount];
    double Files[2];      // files per side, and the bytes of their relative paths,
    double PathBytes[2];  // counted before the rounds
};

// Cases keeps the order in which GroupRun names them. The growth goal depends on this: for the
// disjoint group, entry 0 must be the smaller tree and entry 1 the larger.
struct GroupResult {
    std::string Name;
    std::vector<CaseResult> Cases;
    std::string LoadBefore, LoadAfter;
};

// Set once by main and only read afterwards. An empty DocPath means no report is written, and an
// empty WinePath means no Wine figures are loaded; the first four must be given.
static std::string Top, Trees, BenchProgram, FloorProgram, DocPath, WinePath;
// Used only for wording and for the file count shown in the report. It has to match the divisor
// used when the Wine figures were taken, since nothing here can check it.
static int WineScale = 100;

// Runs under Wine, measured by bench.sh: a many-small run through the real windows
// against the Win32 engine on a silent display, round by round, the display trees, and
// the windows' answers while a read is held.
struct WineResults {
    std::vector<double> Engine, Window;
    std::vector<double> Empty;  // the empty run through the windows, once per round
    std::map<std::string, std::pair<double, double>> Display;  // engine, window seconds
    // Per round of the held read, in milliseconds: how long the read was held, and how
    // long a repaint, a move and a Cancel press took to be answered meanwhile; then how
    // long the run took to stop once the read returned.
    std::vector<double> Held, Paint, Move, Press, Stop;
};
static WineResults Wine;

// Returns 1 only if the file held at least one "round" line. main treats 0 as fatal, so a file
// with nothing but display or held-read lines ends the program before any report is written.
static int WineRead(void)
{
    FILE* f = fopen(WinePath.c_str(), "r");
    if (!f) {
        fprintf(stderr, "tp_benchrun: cannot read %s\n", WinePath.c_str());
        return 0;
    }
    char line[256];
    while (fgets(line, sizeof line, f)) {
        char name[64];
        double a, b, c, d, e;
        // The count includes the name, so "round 1.0 1.2 0.05" gives 4. The width 63 leaves room
        // for the terminating zero in name, and variables beyond the count stay unset, which is
        // why each branch tests n before using them.
        int n = sscanf(line, "%63s %lf %lf %lf %lf %lf", name, &a, &b, &c, &d, &e);
        if (n == 6 && strcmp(name, "held") == 0) {
            Wine.Held.push_back(a);
            Wine.Paint.push_back(b);
            Wine.Move.push_back(c);
            Wine.Press.push_back(d);
            Wine.Stop.push_back(e);
        } else if (n >= 3 && strcmp(name, "round") == 0) {
            Wine.Engine.push_back(a);
            Wine.Window.push_back(b);
            // The third number of a round line is optional, so Empty may be shorter than Engine
            // and Window. Its readers therefore test it on its own.
            if (n >= 4) Wine.Empty.push_back(c);
        } else if (n >= 3) {
            // Whatever is neither a held nor a round line is taken as a display tree under its own
            // name. A name that comes twice keeps its last pair.
            Wine.Display[name] = {a, b};
        }
    }
    fclose(f);
    return !Wine.Engine.empty();
}
static int Rounds = 9;
// Changes neither the trees nor the limits of the goals. Any value other than 1 only makes the
// report open with a notice that the figures come from a trial.
static int Scale = 1;

// Seconds on the monotonic clock, so that setting the system time during a run cannot distort a
// duration. The value itself means nothing; only differences between two calls do.
static double ClockNow(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The result is cut at 4095 bytes, which also limits each piece that CaseSentence builds.
// Arguments pass through C varargs, so strings must be given as c_str() and must match the format.
static std::string Format(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The command goes through the shell, so pipes and quotes work in it. Its exit status is ignored:
// a command that fails or is not installed shows up as empty or partial text. Lines longer than
// the buffer arrive in pieces and are joined again by the appending.
static std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

static std::string FileFirstLine(const char* path)
{
    FILE* f = fopen(path, "r");
    if (!f) return "";
    char buffer[512] = {0};
    // An empty file or a failed read yields an empty string rather than whatever fgets left in the
    // buffer.
    if (!fgets(buffer, sizeof buffer, f)) buffer[0] = 0;
    fclose(f);
    std::string s = buffer;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// Reads the "name value" lines that our program and the floor print. A line without a space is
// skipped, a value that is no number counts as 0, and a repeated name keeps its last value. For
// example "wall_s 0.5" becomes metrics["wall_s"] = 0.5.
static std::map<std::string, double> MetricsParse(const std::string& text)
{
    std::map<std::string, double> metrics;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a line break still counts; the step to end + 1 then passes the end
        // of the text and stops the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        size_t space = line.find(' ');
        if (space != std::string::npos) metrics[line.substr(0, space)] = atof(line.c_str() + space + 1);
        at = end + 1;
    }
    return metrics;
}

// Runs a program to its end with its output in memory (or discarded) and times it.
static int ProgramTime(const std::vector<std::string>& argv, int keepOutput, Sample* sample)
{
    // An in-memory file rather than a pipe: the child can write any amount without the parent
    // reading along, so waiting first and reading later cannot deadlock. The close-on-exec flag
    // keeps this descriptor out of the program, while the copy that dup2 makes as descriptor 1
    // does not inherit the flag and stays open.
    int out = keepOutput ? memfd_create("tp_benchrun", MFD_CLOEXEC) : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (out < 0) return -1;
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must stay alive until the child has called
    // execvp. The argument list is built before the clock starts, so its cost is not measured.
    for (const std::string& a : argv) args.push_back((char*)a.c_str());
    args.push_back(nullptr);
    double start = ClockNow();
    pid_t pid = fork();
    if (pid == 0) {
        // Only standard output is redirected. The child's error messages still reach the terminal,
        // among the progress lines.
        dup2(out, 1);
        execvp(args[0], args.data());
        fprintf(stderr, "tp_benchrun: cannot run %s: %s\n", args[0], strerror(errno));
        // _exit rather than exit, because the child holds a copy of the parent's stdio buffers and
        // exit would print them a second time. The value 127 is the shell's status for a command
        // that cannot be found, and StatusAccepted refuses it for every tool.
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    // wait4 reports the resources of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak among all children so far, which would hide the memory use of the smaller
    // programs.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        close(out);
        return -1;
    }
    // Taken as soon as the child has been waited for, so that reading back and parsing its output
    // stays outside the measured time.
    sample->Wall = ClockNow() - start;
    sample->MaxRssKib = usage.ru_maxrss;
    if (keepOutput) {
        std::string text;
        char buffer[4096];
        // The child's descriptor 1 shares its file position with out, so after the run the
        // position stands at the end of the output. Without this rewind the loop would read
        // nothing.
        lseek(out, 0, SEEK_SET);
        ssize_t n;
        while ((n = read(out, buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
        sample->Metrics = MetricsParse(text);
    }
    close(out);
    // A child ended by a signal gives 128 plus the signal's number, as in a shell: signal 9
    // becomes 137. Such a value can never be mistaken for an accepted 0 or 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static std::string CaseFolder(const std::string& name, int side)
{
    return Trees + "/" + name + (side == 0 ? "/source" : "/target");
}

// The one place that defines how each program is called, used both for the timed runs and for the
// report, so that the documented commands cannot drift from the real ones. DocWrite passes "CASE"
// as the name to show a placeholder path.
static std::vector<std::string> ToolCommand(int tool, const std::string& name)
{
    std::string s = CaseFolder(name, 0), t = CaseFolder(name, 1);
    switch (tool) {
    case ToolOurs: return {BenchProgram, "--delete-files", "0", "--subfolders", "1", "--empty-folders", "0", s, t};
    case ToolDiff: return {"diff", "-rqs", s, t};
    // The trailing slashes make rsync compare the contents of the two folders instead of looking
    // for a folder "source" inside the target. With -n it only reports, so the trees stay
    // unchanged for the next round.
    case ToolRsync: return {"rsync", "-rcn", s + "/", t + "/"};
    default: return {FloorProgram, s, t};
    }
}

// Joined by blanks without any quoting, so the text is for people to read. The programs themselves
// are started from the vector, without a shell.
static std::string CommandText(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
    return text;
}

// A command as the documentation shows it: paths relative to the top of the worktree.
static std::string CommandShown(const std::vector<std::string>& argv)
{
    std::string text = CommandText(argv), prefix = Top + "/";
    // Every occurrence is removed, not only one at the start: with Top "/w", the text
    // "/w/build/tp_bench /w/trees/large/source" becomes "build/tp_bench trees/large/source". The
    // prefix holds at least the slash, so each pass shortens the text and the loop ends.
    for (size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
}

// diff says 1 when the trees differ; everything else must end with 0.
static int StatusAccepted(int tool, int status) { return status == 0 || (tool == ToolDiff && status == 1); }

// Returns 1 only for an accepted status; otherwise it prints the command and returns 0, which
// stops the whole benchmark. The -1 of a program that could not be started or waited for is
// refused the same way.
static int ToolRun(int tool, const std::string& name, Sample* sample)
{
    std::vector<std::string> argv = ToolCommand(tool, name);
    int status = ProgramTime(argv, tool == ToolOurs || tool == ToolFloor, sample);
    if (!StatusAccepted(tool, status)) {
        fprintf(stderr, "tp_benchrun: %s ended with status %d\n", CommandText(argv).c_str(), status);
        return 0;
    }
    return 1;
}

// Takes its own copy because it sorts, and the callers' vectors must keep their round order for
// pairing. With an even count it averages the two middle values: 3, 1, 2, 10 gives (2 + 3) / 2 =
// 2.5. An empty vector gives 0.
static double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static double Smallest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
static double Largest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

static std::vector<double> Walls(const CaseResult& c, int tool)
{
    std::vector<double> v;
    for (const Sample& s : c.Samples[tool]) v.push_back(s.Wall);
    return v;
}

// A run that did not report the name contributes 0 instead of being left out, so the vector keeps
// one entry per round. A misspelt name therefore shows as a median of 0 and not as an error.
static std::vector<double> Metric(const CaseResult& c, int tool, const char* name)
{
    std::vector<double> v;
    for (const Sample& s : c.Samples[tool]) {
        auto it = s.Metrics.find(name);
        v.push_back(it == s.Metrics.end() ? 0 : it->second);
    }
    return v;
}

// Ratios of one program's time to another's (ours, unless said), round by round.
static std::vector<double> Ratios(const CaseResult& c, int peer, int of = ToolOurs)
{
    // The peer is the divisor, so 0.80 means that the program took 80 % of the peer's time in that
    // round, and below 1 is faster. Dividing within a round cancels much of the load that both
    // runs met.
    std::vector<double> v;
    for (size_t r = 0; r < c.Samples[of].size() && r < c.Samples[peer].size(); ++r)
        v.push_back(c.Samples[of][r].Wall / c.Samples[peer][r].Wall);
    return v;
}

// Our bytes per second against the floor's rate of reading and comparing, round by round.
static std::vector<double> RateShares(const CaseResult& c)
{
    std::vector<double> v;
    for (size_t r = 0; r < c.Samples[ToolOurs].size() && r < c.Samples[ToolFloor].size(); ++r) {
        const Sample& o = c.Samples[ToolOurs][r];
        const Sample& f = c.Samples[ToolFloor][r];
        // Our rate is taken over the whole process, listing and start included, while the floor's
        // covers its comparing phase alone. With 4 GB in 2.0 s against 4 GB in 1.6 s the rates are
        // 2.0 and 2.5 GB/s and the share is 0.8. at() throws if a program did not print the
        // measure.
        double ours = o.Metrics.at("bytes_read") / o.Wall;
        double floor = f.Metrics.at("compare_s") > 0 ? f.Metrics.at("bytes_read") / f.Metrics.at("compare_s") : 0;
        v.push_back(floor > 0 ? ours / floor : 0);
    }
    return v;
}

// Declared ahead because GroupRun needs it. The last argument is an awk expression summed over the
// files, so one function can count either sizes or path lengths.
static void TreeWalk(const std::string& path, double* files, double* bytes, const char* measure);

// Our memory budget: the size before the run, both comparison buffers, and per listed
// file 64 bytes and its relative path.
static double BudgetKib(const CaseResult& c, const Sample& s)
{
    auto it = s.Metrics.find("rss_start_kib");
    double start = it == s.Metrics.end() ? 0 : it->second;
    // The part in brackets is in bytes and becomes KiB, the unit of the measured sizes. With
    // 50,000 files on each side and paths of 20 bytes on average, it allows 32,768 KiB for the
    // buffers and (6,400,000 + 2,000,000) / 1024 = 8,203 KiB for the lists, on top of the starting
    // size.
    return start + (2.0 * 16 * 1048576 + 64 * (c.Files[0] + c.Files[1]) + c.PathBytes[0] + c.PathBytes[1]) / 1024;
}

// The first 14 characters hold the three averages when each has the form 0.52, and leave out the
// process counts that follow on the same line.
static std::string Load(void) { return FileFirstLine("/proc/loadavg").substr(0, 14); }

// Counts the files, warms up, then measures, in that order. It returns 0 at the first unknown
// group or failed run; main then ends without a table or a report, so partial results are never
// shown as complete.
static int GroupRun(const std::string& group, GroupResult* result)
{
    std::vector<std::string> names;
    if (group == "disjoint") names = {"disjoint-20k", "disjoint-40k"};
    else if (group == "many-small" || group == "large" || group == "mixed") names = {group};
    else {
        fprintf(stderr, "tp_benchrun: unknown group %s\n", group.c_str());
        return 0;
    }
    result->Name = group;
    result->LoadBefore = Load();
    for (const std::string& name : names) {
        CaseResult c;
        c.Name = name;
        // The file counts serve as the expected listing of our runs, and the path bytes feed the
        // memory budget, so both must be there before the first round.
        for (int side = 0; side < 2; ++side) TreeWalk(CaseFolder(name, side), &c.Files[side], &c.PathBytes[side], "length($0)");
        // Stored in the order of names, since the rounds below find a case by its index in names.
        // Nothing is added to Cases after this loop, which keeps the reference taken there valid.
        result->Cases.push_back(c);
    }
    // Warm-up: every program once over every tree, so that all rounds find the trees
    // in the page cache and the programs in memory.
    printf("== %s: warm-up\n", group.c_str());
    fflush(stdout);
    for (const std::string& name : names)
        for (int tool = 0; tool < ToolCount; ++tool) {
            Sample s;
            // The sample is thrown away, but a program that fails here stops the group before any
            // time has been spent on rounds.
            if (!ToolRun(tool, name, &s)) return 0;
        }
    for (int round = 0; round < Rounds; ++round) {
        printf("== %s: round %d of %d:", group.c_str(), round + 1, Rounds);
        for (size_t k = 0; k < names.size(); ++k) {
            // Rotating orders, so that no program always runs after the same other one.
            size_t ci = (k + (size_t)round) % names.size();
            // With two trees, even rounds run the first tree before the second and odd rounds the
            // other way round, so neither gains from its place in the round. A group with a single
            // tree gets index 0 each time.
            CaseResult& c = result->Cases[ci];
            for (int j = 0; j < ToolCount; ++j) {
                // Round 0 runs ours, diff, rsync, floor; round 1 starts with diff and ends with
                // ours. After four rounds each program has stood once in each place.
                int tool = (j + round) % ToolCount;
                Sample s;
                if (!ToolRun(tool, c.Name, &s)) return 0;
                if (tool == ToolOurs) {
                    // The budget builds on the starting size that this very run reported, so it
                    // differs from round to round. Kept among the metrics, it can be read back
                    // through Metric and Median like a measured value.
                    s.Metrics["rss_budget_kib"] = BudgetKib(c, s);
                    for (int side = 0; side < 2; ++side) {
                        // A count that the program did not print is created here as 0 and so
                        // appears as a mismatch. A mismatch only prints a warning: the round still
                        // counts.
                        double listed = s.Metrics[side == 0 ? "listed_source" : "listed_target"];
                        if (listed != c.Files[side])
                            fprintf(stderr, "tp_benchrun: %s: the run listed %.0f files on one side, the tree holds %.0f\n",
                                    c.Name.c_str(), listed, c.Files[side]);
                    }
                }
                c.Samples[tool].push_back(s);
                // Cutting 9 characters removes "disjoint-" and leaves "20k" or "40k". This is done
                // only when the group has several trees, because substr would throw on a name
                // shorter than that, such as "large".
                printf(" %s%s %.3f", names.size() > 1 ? (c.Name.substr(9) + "/").c_str() : "", ToolNames[tool], s.Wall);
                // The line of a round grows piece by piece, and without the flush it would stay in
                // the buffer until the round is over.
                fflush(stdout);
            }
        }
        printf("\n");
    }
    result->LoadAfter = Load();
    return 1;
}

// ---- Goals -------------------------------------------------------------------------

struct GoalCheck {
    // Finished texts that the console and the report print as they are; only Met is evaluated
    // further.
    std::string Case, Goal, Measured;
    int Met;
};

// Window time over engine time, round by round.
static std::vector<double> WineRatios(void)
{
    std::vector<double> v;
    for (size_t r = 0; r < Wine.Engine.size() && r < Wine.Window.size(); ++r) v.push_back(Wine.Window[r] / Wine.Engine[r]);
    return v;
}

// Adds one entry per goal that has data. Goals without data leave no entry, so a short list does
// not mean that the missing ones were met. A missed goal is only recorded here and stops nothing.
static void GoalsCheck(const std::vector<GroupResult>& groups, std::vector<GoalCheck>* checks)
{
    if (!Wine.Engine.empty()) {
        double m = Median(WineRatios());
        checks->push_back({Format("many-small / %d under Wine", WineScale),
                           "through the real windows ≤ 1.2 × the Win32 engine on a silent display",
                           Format("%.2f [%.2f–%.2f]", m, Smallest(WineRatios()), Largest(WineRatios())), m <= 1.2});
        if (!Wine.Empty.empty()) {
            double e = Median(Wine.Empty);
            checks->push_back({"display-empty under Wine", "the empty run through the real windows ≤ 0.1 s",
                               Format("%.3f s [%.3f–%.3f]", e, Smallest(Wine.Empty), Largest(Wine.Empty)), e <= 0.1});
        }
    }
    if (!Wine.Press.empty()) {
        // The largest value over all rounds and all three kinds of answer, not a median, because
        // the goal asks that each single answer stay within the limit.
        double worst = std::max(Largest(Wine.Press), std::max(Largest(Wine.Paint), Largest(Wine.Move)));
        checks->push_back({"held read under Wine",
                           "while a read is held 5 s, a repaint, a move and a Cancel press each answered ≤ 100 ms",
                           Format("press %.1f, repaint %.1f, move %.1f ms (worst of %zu rounds)", Largest(Wine.Press),
                                  Largest(Wine.Paint), Largest(Wine.Move), Wine.Press.size()),
                           worst <= 100});
    }
    auto add = [&](const std::string& c, const std::string& goal, const std::string& measured, int met) {
        checks->push_back({c, goal, measured, met});
    };
    for (const GroupResult& g : groups) {
        for (const CaseResult& c : g.Cases) {
            // The median of the per-round ratios, not the ratio of two medians: a round slowed by
            // other load slows both of its runs and so disturbs its ratio less than it disturbs
            // the times.
            double diff = Median(Ratios(c, ToolDiff));
            double floor = Median(Ratios(c, ToolFloor));
            if (c.Name == "many-small" || c.Name == "mixed") {
                add(c.Name, "ours/diff ≤ 0.85", Format("%.2f", diff), diff <= 0.85);
                add(c.Name, "ours/floor ≤ 1.15", Format("%.2f", floor), floor <= 1.15);
            } else if (c.Name == "large") {
                // The share is a fraction, compared with 0.8 and shown times 100. The limits for
                // the large tree concern throughput, since it consists of few big files and
                // listing them costs next to nothing.
                double share = Median(RateShares(c));
                add(c.Name, "rate ≥ 80 % of the floor's 4 MiB read-and-compare rate", Format("%.0f %%", share * 100),
                    share >= 0.8);
                add(c.Name, "ours/diff ≤ 0.5", Format("%.2f", diff), diff <= 0.5);
            } else {
                // Reached by both disjoint trees, as every other case name is handled above. A new
                // case added to GroupRun would silently get this limit too.
                add(c.Name, "ours/diff ≤ 2.5", Format("%.2f", diff), diff <= 2.5);
            }
            double peak = Median(Metric(c, ToolOurs, "rss_peak_kib"));
            double budget = Median(Metric(c, ToolOurs, "rss_budget_kib"));
            // Peak and budget are compared in KiB and divided by 1024 only for the text, so a
            // value that looks equal after rounding may still be a miss.
            add(c.Name, "peak memory ≤ start + 2 × 16 MiB + (64 B + path) per listed file",
                Format("%.1f of %.1f MiB", peak / 1024, budget / 1024), peak <= budget);
        }
        // Needs both trees, the smaller one first. Each round gives one growth factor from its own
        // two runs of our program.
        if (g.Name == "disjoint" && g.Cases.size() == 2) {
            std::vector<double> growth;
            const CaseResult& a = g.Cases[0];
            const CaseResult& b = g.Cases[1];
            for (size_t r = 0; r < a.Samples[ToolOurs].size() && r < b.Samples[ToolOurs].size(); ++r)
                growth.push_back(b.Samples[ToolOurs][r].Wall / a.Samples[ToolOurs][r].Wall);
            double m = Median(growth);
            // Twice the files at a constant cost per file would give 2.0, so the limit leaves 10 %
            // for anything that grows faster. Runs of 1.00 s and 2.10 s give 2.10 and meet it.
            add("disjoint", "40,000 files ≤ 2.2 × 20,000 files", Format("%.2f [%.2f–%.2f]", m, Smallest(growth), Largest(growth)),
                m <= 2.2);
        }
    }
}

// ---- Report ------------------------------------------------------------------------

static std::string RatioText(const std::vector<double>& v)
{
    return Format("%.2f [%.2f–%.2f]", Median(v), Smallest(v), Largest(v));
}

static std::string Seconds(double s) { return s < 10 ? Format("%.3f", s) : Format("%.2f", s); }

// Groups the digits in threes from the right. For 40000 a comma follows the second digit, where
// three digits remain, giving 40,000. The test on the last index prevents a comma at the end, and
// negative numbers stay ungrouped.
static std::string Count(double v)
{
    char digits[64];
    snprintf(digits, sizeof digits, "%.0f", v);
    std::string s = digits, out;
    int n = (int)s.size();
    for (int i = 0; i < n; ++i) {
        out += s[(size_t)i];
        if (s[0] != '-' && (n - 1 - i) % 3 == 0 && i != n - 1) out += ',';
    }
    return out;
}

static std::string Bytes(double b)
{
    if (b >= 1024.0 * 1024 * 1024) return Format("%.2f GiB", b / (1024.0 * 1024 * 1024));
    if (b >= 1024.0 * 1024) return Format("%.1f MiB", b / (1024.0 * 1024));
    return Format("%.0f KiB", b / 1024);
}

// Where a case's time goes, from its measured phases and counts and the floor's.
static std::string CaseSentence(const CaseResult& c)
{
    // Each measure gets its own median over the rounds. The phases quoted in one sentence may thus
    // come from different rounds and need not add up exactly to the total.
    auto m = [&](int tool, const char* name) { return Median(Metric(c, tool, name)); };
    double wall = Median(Walls(c, ToolOurs));
    // The time our program measured around its own run sequence, whereas wall is seen from
    // outside. The difference of the two closes the sentence as the cost of process start and
    // exit.
    double inner = m(ToolOurs, "wall_s");
    double list = m(ToolOurs, "list_source_s") + m(ToolOurs, "list_target_s");
    double cmp = m(ToolOurs, "compare_s");
    double rel = m(ToolOurs, "release_s");
    double listed = m(ToolOurs, "listed_source") + m(ToolOurs, "listed_target");
    double listings = m(ToolOurs, "listings");
    double records = m(ToolOurs, "listing_records");
    double pairs = m(ToolOurs, "pairs_compared");
    double opened = m(ToolOurs, "files_opened");
    double sizes = m(ToolOurs, "size_queries");
    double reads = m(ToolOurs, "reads");
    double bytes = m(ToolOurs, "bytes_read");
    double fList = m(ToolFloor, "list_s");
    double fCmp = m(ToolFloor, "compare_s");
    // The floor reads each folder once, so its count stands for the number of folders and serves
    // as the divisor for our listings per folder.
    double fFolders = m(ToolFloor, "folders_listed");
    double fEntries = m(ToolFloor, "entries_statted");
    double fPairs = m(ToolFloor, "pairs_compared");
    double fBytes = m(ToolFloor, "bytes_read");
    double diff = Median(Walls(c, ToolDiff));

    std::string s = Format("Our run takes %s s (diff %s s, floor %s s). Listing both trees takes %s s: %s listings of "
                           "%s folders (%.1f per folder) with %s records, each with a status call, %.2f per listed file; "
                           "the floor reads each folder once, %s entries with one status call each, in %s s",
                           Seconds(wall).c_str(), Seconds(diff).c_str(), Seconds(Median(Walls(c, ToolFloor))).c_str(),
                           Seconds(list).c_str(), Count(listings).c_str(), Count(fFolders).c_str(),
                           fFolders > 0 ? listings / fFolders : 0.0, Count(records).c_str(), listed > 0 ? records / listed : 0.0,
                           Count(fEntries).c_str(), Seconds(fList).c_str());
    // Also protects the divisions by the number of pairs: the disjoint trees have none and take
    // the other sentence. For scale, 1.5 s for 50,000 pairs is 30.0 µs per pair.
    if (pairs > 0) {
        s += Format(". The same-file pass takes %s s for %s pairs of equal size, %.1f µs per pair, with %s opens, %s size "
                    "queries and %s reads through the file-system layer (on Linux each open by full path also takes a "
                    "status call, which refuses folders) for %s",
                    Seconds(cmp).c_str(), Count(pairs).c_str(), cmp / pairs * 1e6, Count(opened).c_str(), Count(sizes).c_str(),
                    Count(reads).c_str(), Bytes(bytes).c_str());
        // A rate is quoted only above 64 MiB read. GB here means 10^9 bytes, while Bytes counts in
        // powers of 1024.
        if (bytes > 64.0 * 1024 * 1024) s += Format(" at %.2f GB/s", bytes / cmp / 1e9);
        s += Format("; the floor compares its %s pairs in %s s, %.1f µs per pair, opening each file relative to its open "
                    "folder",
                    Count(fPairs).c_str(), Seconds(fCmp).c_str(), fPairs > 0 ? fCmp / fPairs * 1e6 : 0.0);
        if (fBytes > 64.0 * 1024 * 1024) s += Format(" at %.2f GB/s", fBytes / fCmp / 1e9);
    } else {
        s += Format(". The same-file pass takes %s s and opens no file, since no names pair", Seconds(cmp).c_str());
    }
    // Closes whichever of the two sentences was built above; until here the text deliberately
    // lacks its full stop.
    s += Format(". Releasing the lists takes %s s; process start and exit %s s.", Seconds(rel).c_str(),
                Seconds(wall - inner).c_str());
    return s;
}

// What the report's tree table shows, index 0 for the source and 1 for the target. Bytes are file
// sizes here, unlike PathBytes in CaseResult.
struct TreeFacts {
    double Files[2];
    double Bytes[2];
};

// Files below a folder and the sum of `measure` over them: "$1" for their sizes,
// "length($0)" for the bytes of their relative paths.
static void TreeWalk(const std::string& path, double* files, double* bytes, const char* measure)
{
    // find prints either the size or the path below the starting folder, one line per file. In the
    // C locale awk's length counts bytes, not characters, so names outside ASCII are weighed as
    // they are stored. Files a/b.txt and c give a count of 2 and a sum of 8.
    std::string format = strcmp(measure, "$1") == 0 ? "%s" : "%P";
    std::string out = CommandOutput("find '" + path + "' -type f -printf '" + format + "\\n' | LC_ALL=C awk '{n++; s+=" +
                                    measure + "} END {printf \"%d %.0f\", n, s}'");
    // Anything but two numbers counts as an empty tree. GroupRun would then warn in each round
    // that the run listed a different number of files.
    if (sscanf(out.c_str(), "%lf %lf", files, bytes) != 2) *files = *bytes = 0;
}

// Fixed wording, not measured: whoever changes how the trees are built must change these texts as
// well. An unknown name gets an empty cell.
static const char* CaseShape(const std::string& name)
{
    if (name == "many-small") return "files of 1 to 16 KiB in 2,040 folders; the target an exact copy";
    if (name == "large") return "8 identical pairs of 256 MiB and 8 that differ only in their last byte";
    if (name == "disjoint-20k" || name == "disjoint-40k") return "the same folders on both sides, 25 files of 1 to 16 KiB in each, no name pairs";
    if (name == "mixed") return "pairs of 1 to 16 KiB: half differ in size, a quarter in content, a quarter identical";
    return "";
}

// Returns 0 if the report cannot be created or put in place. The machine facts come from shell
// commands whose failure only leaves gaps in the text.
static int DocWrite(const std::vector<GroupResult>& groups, const std::vector<GoalCheck>& checks,
                    const std::string& started, double minutes)
{
    // The report is written beside its destination and renamed at the end. The same folder means
    // the same file system, so the rename replaces the old report in one step and an interrupted
    // run leaves the old one in place.
    std::string tmp = DocPath + ".tmp";
    FILE* d = fopen(tmp.c_str(), "w");
    if (!d) {
        fprintf(stderr, "tp_benchrun: cannot write %s\n", tmp.c_str());
        return 0;
    }
    struct utsname u;
    uname(&u);
    std::string cpu = CommandOutput("grep -m1 '^model name' /proc/cpuinfo | sed 's/.*: //'");
    cpu_set_t set;
    CPU_ZERO(&set);
    // The process may be confined to fewer processors than are online, which would explain slower
    // parallel runs. 0 stands for a failed query.
    int usable = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    std::string mem = CommandOutput("awk '/^MemTotal/ {printf \"%.1f GiB\", $2/1048576}' /proc/meminfo");
    std::string fs = CommandOutput("df -T '" + Trees + "' | awk 'NR==2 {print $2 \" on \" $1}'");
    std::string commit = CommandOutput("git -C '" + Top + "' log -1 --format='%h %s'");
    // Only whether this is empty matters, so one line is enough. Untracked files do not count as
    // changes.
    std::string dirty = CommandOutput("git -C '" + Top + "' status --porcelain --untracked-files=no | head -1");

    fprintf(d, "# Benchmarks\n\n");
    fprintf(d, "This file is written by `make bench` (bench/bench.sh, which runs `tp_benchrun`); every number in it is "
               "measured by that run. Run `make bench` again to renew it.\n\n");
    if (Scale != 1) fprintf(d, "**Trees scaled down by %d: a trial of the benchmark, not a measurement of the goals.**\n\n", Scale);
    fprintf(d, "Measured %s, %.0f minutes, %d rounds per case, at commit %s%s.\n\n", started.c_str(), minutes, Rounds,
            commit.c_str(), dirty.empty() ? "" : " (with uncommitted changes)");
    fprintf(d, "## Machine\n\n");
    fprintf(d, "- CPU: %s; %ld logical CPUs online, %d usable by this process; the machine is shared with other builds.\n",
            cpu.c_str(), sysconf(_SC_NPROCESSORS_ONLN), usable);
    fprintf(d, "- Memory: %s; trees on %s.\n", mem.c_str(), fs.c_str());
    fprintf(d, "- System: %s %s %s; %s.\n", u.sysname, u.release, u.machine, CommandOutput("grep -m1 PRETTY_NAME /etc/os-release | cut -d'\"' -f2").c_str());
    fprintf(d, "- Build: the native build (CMake RelWithDebInfo: gcc %s, -O2 -g).\n", CommandOutput("gcc -dumpfullversion").c_str());
    fprintf(d, "- Peers: %s; %s.\n\n", CommandOutput("diff --version | head -1").c_str(),
            CommandOutput("rsync --version | head -1 | sed 's/  */ /g'").c_str());

    fprintf(d, "## Commands\n\n");
    fprintf(d, "- ours: `%s` — the whole run sequence `DeleteProcess` on a silent display: delete nothing, search "
               "subfolders, keep empty folders, so the trees stay for the next round.\n",
            CommandShown(ToolCommand(ToolOurs, "CASE")).c_str());
    fprintf(d, "- diff: `%s`\n", CommandShown(ToolCommand(ToolDiff, "CASE")).c_str());
    fprintf(d, "- rsync: `%s`\n", CommandShown(ToolCommand(ToolRsync, "CASE")).c_str());
    fprintf(d, "- floor: `%s` — the least one thread can do: per file a directory read with a status call "
               "(`readdir`, `fstatat`); per pair of equal size an open, 4 MiB reads of both files, `memcmp` of both "
               "buffers and a close.\n\n",
            CommandShown(ToolCommand(ToolFloor, "CASE")).c_str());
    fprintf(d, "Output goes to /dev/null (ours and the floor print only their measures). Every program is timed as a "
               "whole process, fork to exit. Each case gets one untimed warm-up run of every program, then %d rounds "
               "in which the four run one after the other in an order rotated by one each round (the two disjoint "
               "trees alternate within each round). Times are medians; a ratio is the median of the per-round ratios "
               "ours/peer, with the smallest and largest in brackets.\n\n",
            Rounds);

    fprintf(d, "## Trees\n\n");
    fprintf(d, "| case | files per side | bytes (source / target) | shape |\n|---|---|---|---|\n");
    for (const GroupResult& g : groups)
        for (const CaseResult& c : g.Cases) {
            TreeFacts t;
            // With "$1" the walk adds up file sizes, which the rounds did not need. It runs after
            // all timing, so reading the trees again disturbs no measurement.
            TreeWalk(CaseFolder(c.Name, 0), &t.Files[0], &t.Bytes[0], "$1");
            TreeWalk(CaseFolder(c.Name, 1), &t.Files[1], &t.Bytes[1], "$1");
            fprintf(d, "| %s | %s / %s | %s / %s | %s |\n", c.Name.c_str(), Count(t.Files[0]).c_str(),
                    Count(t.Files[1]).c_str(), Bytes(t.Bytes[0]).c_str(), Bytes(t.Bytes[1]).c_str(), CaseShape(c.Name));
        }

    fprintf(d, "\n## Times\n\n");
    fprintf(d, "| case | ours s | diff s | rsync s | floor s | ours/diff | ours/rsync | ours/floor | floor/diff |\n");
    fprintf(d, "|---|---|---|---|---|---|---|---|---|\n");
    for (const GroupResult& g : groups)
        for (const CaseResult& c : g.Cases)
            fprintf(d, "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", c.Name.c_str(), Seconds(Median(Walls(c, ToolOurs))).c_str(),
                    Seconds(Median(Walls(c, ToolDiff))).c_str(), Seconds(Median(Walls(c, ToolRsync))).c_str(),
                    Seconds(Median(Walls(c, ToolFloor))).c_str(), RatioText(Ratios(c, ToolDiff)).c_str(),
                    RatioText(Ratios(c, ToolRsync)).c_str(), RatioText(Ratios(c, ToolFloor)).c_str(),
                    RatioText(Ratios(c, ToolDiff, ToolFloor)).c_str());
    fprintf(d, "\nfloor/diff shows how close diff itself comes to the floor on each shape of tree.\n");

    fprintf(d, "\n## Our runs\n\n");
    fprintf(d, "| case | listed (source / target) | pairs compared | identical | bytes read | list s | same-file pass s | release s | peak memory (budget) | diff / rsync peak |\n");
    fprintf(d, "|---|---|---|---|---|---|---|---|---|---|\n");
    for (const GroupResult& g : groups)
        for (const CaseResult& c : g.Cases) {
            double listS = Median(Metric(c, ToolOurs, "list_source_s")), listT = Median(Metric(c, ToolOurs, "list_target_s"));
            // diff and rsync print no measures of their own, so their peaks come from the usage
            // that wait4 returned. Our column uses the peak our program reports about itself.
            std::vector<double> diffRss, rsyncRss;
            for (const Sample& s : c.Samples[ToolDiff]) diffRss.push_back((double)s.MaxRssKib);
            for (const Sample& s : c.Samples[ToolRsync]) rsyncRss.push_back((double)s.MaxRssKib);
            fprintf(d, "| %s | %s / %s | %s | %s | %s | %s | %s | %s | %.1f MiB (%.1f MiB) | %.1f / %.1f MiB |\n", c.Name.c_str(),
                    Count(Median(Metric(c, ToolOurs, "listed_source"))).c_str(),
                    Count(Median(Metric(c, ToolOurs, "listed_target"))).c_str(),
                    Count(Median(Metric(c, ToolOurs, "pairs_compared"))).c_str(),
                    Count(Median(Metric(c, ToolOurs, "identical"))).c_str(), Bytes(Median(Metric(c, ToolOurs, "bytes_read"))).c_str(),
                    Seconds(listS + listT).c_str(), Seconds(Median(Metric(c, ToolOurs, "compare_s"))).c_str(),
                    Seconds(Median(Metric(c, ToolOurs, "release_s"))).c_str(), Median(Metric(c, ToolOurs, "rss_peak_kib")) / 1024,
                    Median(Metric(c, ToolOurs, "rss_budget_kib")) / 1024, Median(diffRss) / 1024, Median(rsyncRss) / 1024);
        }
    fprintf(d, "\nPeak memory is `ru_maxrss` of the whole process; the budget is its size before the run plus the two "
               "16 MiB comparison buffers plus 64 bytes and the relative path per listed file.\n");

    fprintf(d, "\n## Goals\n\n| case | goal | measured | met |\n|---|---|---|---|\n");
    for (const GoalCheck& g : checks)
        fprintf(d, "| %s | %s | %s | %s |\n", g.Case.c_str(), g.Goal.c_str(), g.Measured.c_str(), g.Met ? "yes" : "**no**");
    if (Wine.Engine.empty()) {
        fprintf(d, "\nThe goal for the Win32 program under Wine (a many-small run through the real progress window "
                   "against the Win32 engine without a window) was not measured in this run.\n");
    } else {
        // Picks the engine's or the window's seconds for a display tree. A tree absent from the
        // file gives 0, and the table row then shows a ratio of 0.0 instead of dividing by zero.
        auto displayOf = [](const char* name, int window) {
            auto it = Wine.Display.find(name);
            return it == Wine.Display.end() ? 0.0 : window ? it->second.second : it->second.first;
        };
        fprintf(d, "\n## Under Wine\n\n");
        // The count of files per side is derived, not measured: 50,000 for the full tree divided
        // by WineScale, so 500 at the default of 100.
        fprintf(d, "The Win32 build under Wine on a virtual X display (Xvfb): `tp_bench.exe`, the same run on a silent "
                   "display, against `tp_guibench.exe`, which starts TwinPurger.exe over a Config.dat holding the pair "
                   "(delete nothing, search subfolders), presses Run and times until the progress window's button "
                   "reads OK. The many-small tree is divided by %d (%s files per side), which keeps the runs under Wine "
                   "short; %zu paired rounds in alternating order after a warm-up of each.\n\n",
                WineScale, Count(50000.0 / WineScale).c_str(), Wine.Engine.size());
        fprintf(d, "| run | engine without a window s | through the windows s | windows/engine |\n|---|---|---|---|\n");
        fprintf(d, "| many-small / %d | %s | %s | %s |\n", WineScale, Seconds(Median(Wine.Engine)).c_str(),
                Seconds(Median(Wine.Window)).c_str(), RatioText(WineRatios()).c_str());
        // names and shapes run in parallel, and the loop's bound of 5 must follow if a tree is
        // added. The names are the keys under which WineRead stored the pairs.
        static const char* const names[] = {"display-empty", "display-titles", "display-sizes", "display-contents", "display-same"};
        static const char* const shapes[] = {"no file", "300 files in the source, none in the target",
                                             "300 pairs that differ in size", "300 pairs of equal size that differ",
                                             "300 identical pairs"};
        for (int i = 0; i < 5; ++i)
            fprintf(d, "| %s (%s) | %s | %s | %.1f |\n", names[i], shapes[i], Seconds(displayOf(names[i], 0)).c_str(),
                    Seconds(displayOf(names[i], 1)).c_str(),
                    displayOf(names[i], 0) > 0 ? displayOf(names[i], 1) / displayOf(names[i], 0) : 0.0);
        // The display trees differ by one kind of display operation each.
        double title = (displayOf("display-titles", 1) - displayOf("display-empty", 1)) / 300;
        // These pairs list 300 files on both sides, so their title updates count twice and the
        // empty run is then subtracted once too often, hence the last term. With 0.05 s empty,
        // 0.08 s titles and 0.17 s sizes: 0.17 - 0.16 + 0.05 = 0.06 s, or 0.2 ms per entry.
        double entry = (displayOf("display-sizes", 1) - 2 * displayOf("display-titles", 1) + displayOf("display-empty", 1)) / 300;
        double compare = (displayOf("display-contents", 1) - displayOf("display-sizes", 1)) / 300;
        double line = (displayOf("display-same", 1) - displayOf("display-contents", 1)) / 300;
        // Noise can make a difference between two single runs tiny or even negative; both are
        // shown as "under 0.1 ms" rather than as a misleading figure.
        auto ms = [](double seconds) { return seconds < 0.0001 ? std::string("under 0.1 ms") : Format("%.2f ms", seconds * 1e3); };
        if (!Wine.Empty.empty())
            fprintf(d, "\nThe empty run through the windows, timed once more in each round: %s s [%s–%s].\n",
                    Seconds(Median(Wine.Empty)).c_str(), Seconds(Smallest(Wine.Empty)).c_str(),
                    Seconds(Largest(Wine.Empty)).c_str());
        if (!Wine.Press.empty()) {
            // Hides the outer ms within this block. This one takes a whole vector that is already
            // in milliseconds, so it must not scale the values.
            auto ms = [](const std::vector<double>& v) {
                return Format("%.1f ms [%.1f–%.1f]", Median(v), Smallest(v), Largest(v));
            };
            fprintf(d, "\nA held read: `TP_HELD_READ_MS=5000 ../../../../tools/wine-run ./hosted_tests.exe "
                       "--gtest_filter='HeldReadTest.*'`, run in build/win32/tests/gui, hosts the real main and progress "
                       "windows over a file system that "
                       "holds the read of a source file's second chunk during a run; %zu rounds, medians with the smallest "
                       "and largest in brackets. While the read was held (%s), the progress window was repainted in %s "
                       "after an invalidation of all of it, moved in %s, and a Cancel press was taken in %s; once the read "
                       "returned, the run stopped at the report after its chunk and showed OK in %s.\n",
                    Wine.Press.size(), ms(Wine.Held).c_str(), ms(Wine.Paint).c_str(), ms(Wine.Move).c_str(),
                    ms(Wine.Press).c_str(), ms(Wine.Stop).c_str());
        }
        fprintf(d, "\nWhere the time goes through the windows, from the differences between the display trees (single "
                   "runs): a title update per listed file costs %s, the status line and overall bar per source entry "
                   "%s, the two per-file bar updates of a comparison %s, and a log line %s; the engine without a window "
                   "spends %s per identical pair in all.\n",
                ms(title).c_str(), ms(entry).c_str(), ms(compare).c_str(), ms(line).c_str(),
                ms(displayOf("display-same", 0) / 300).c_str());
    }

    fprintf(d, "\n## Where the time goes\n\n");
    for (const GroupResult& g : groups)
        for (const CaseResult& c : g.Cases) fprintf(d, "- %s: %s\n", c.Name.c_str(), CaseSentence(c).c_str());

    fprintf(d, "\n## Noise\n\n");
    fprintf(d, "The machine's CPUs are shared with other engineers' builds, so single runs vary; the load average "
               "(1, 5, 15 minutes) around each case was:");
    for (const GroupResult& g : groups)
        fprintf(d, " %s %s → %s;", g.Name.c_str(), g.LoadBefore.c_str(), g.LoadAfter.c_str());
    fprintf(d, " the brackets of the ratios above show how far single rounds strayed from the median.\n");
    // Closing writes out what is still buffered, so it has to come before the rename puts the file
    // in place.
    fclose(d);
    if (rename(tmp.c_str(), DocPath.c_str()) != 0) {
        fprintf(stderr, "tp_benchrun: cannot write %s\n", DocPath.c_str());
        return 0;
    }
    printf("tp_benchrun: wrote %s\n", DocPath.c_str());
    return 1;
}

static void Usage(void)
{
    fprintf(stderr, "usage: tp_benchrun --top DIR --trees DIR --bench PROGRAM --floor PROGRAM --rounds N "
                    "[--scale N] [--doc FILE] [--wine FILE --wine-scale N] GROUP...\n");
    // Does not return. main relies on that: after an unknown option neither text nor number is
    // set, and the code below would write through a null pointer.
    exit(2);
}

// Exits with 2 for wrong arguments and 1 when a run, the Wine file or the report fails. Missed
// goals do not change the status, so a script has to read the output to notice them.
int main(int argc, char** argv)
{
    std::vector<std::string> groups;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // For a known option exactly one of these two is set and says where its value goes. A word
        // without a leading dash is a group and skips the value handling through continue, so
        // groups and options may be mixed.
        std::string* text = nullptr;
        int* number = nullptr;
        if (a == "--top") text = &Top;
        else if (a == "--trees") text = &Trees;
        else if (a == "--bench") text = &BenchProgram;
        else if (a == "--floor") text = &FloorProgram;
        else if (a == "--doc") text = &DocPath;
        else if (a == "--rounds") number = &Rounds;
        else if (a == "--scale") number = &Scale;
        else if (a == "--wine") text = &WinePath;
        else if (a == "--wine-scale") number = &WineScale;
        else if (a[0] == '-') Usage();
        else {
            groups.push_back(a);
            continue;
        }
        if (i + 1 >= argc) Usage();
        // Advancing i consumes the value, which would otherwise be read as a group in the next
        // pass.
        if (text) *text = argv[++i];
        else *number = atoi(argv[++i]);
    }
    // atoi turns text that is no number into 0, so a mistyped round count is caught here by the
    // test for less than 1.
    if (Top.empty() || Trees.empty() || BenchProgram.empty() || FloorProgram.empty() || Rounds < 1 || groups.empty()) Usage();

    time_t now = time(nullptr);
    char started[64];
    // Taken before the first group, so the report carries the time the benchmark began and not the
    // time it was written.
    strftime(started, sizeof started, "%Y-%m-%d %H:%M %Z", localtime(&now));
    double start = ClockNow();
    std::vector<GroupResult> results;
    for (const std::string& g : groups) {
        GroupResult r;
        if (!GroupRun(g, &r)) return 1;
        results.push_back(r);
    }
    // Must come before GoalsCheck, which leaves out the Wine goals as long as the record is empty.
    if (!WinePath.empty() && !WineRead()) return 1;
    std::vector<GoalCheck> checks;
    GoalsCheck(results, &checks);

    printf("\n%-13s %8s %8s %8s %8s  %-18s %-18s %-18s\n", "case", "ours", "diff", "rsync", "floor", "ours/diff", "ours/rsync",
           "ours/floor");
    for (const GroupResult& g : results)
        for (const CaseResult& c : g.Cases)
            printf("%-13s %8.3f %8.3f %8.3f %8.3f  %-18s %-18s %-18s\n", c.Name.c_str(), Median(Walls(c, ToolOurs)),
                   Median(Walls(c, ToolDiff)), Median(Walls(c, ToolRsync)), Median(Walls(c, ToolFloor)),
                   RatioText(Ratios(c, ToolDiff)).c_str(), RatioText(Ratios(c, ToolRsync)).c_str(),
                   RatioText(Ratios(c, ToolFloor)).c_str());
    printf("\n");
    for (const GoalCheck& g : checks)
        printf("%-13s %-4s %s: %s\n", g.Case.c_str(), g.Met ? "met" : "MISS", g.Goal.c_str(), g.Measured.c_str());
    // The minutes span everything since the start, warm-up runs and file counts included. Without
    // a report path the console table is the only result.
    if (!DocPath.empty() && !DocWrite(results, checks, started, (ClockNow() - start) / 60)) return 1;
    return 0;
}
