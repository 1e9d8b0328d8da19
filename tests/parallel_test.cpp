// The run's worker pool against the run alone: lists assembled in the walk's order with
// the walk's counts and cancel points, cancels at random points that show and delete
// exactly what the run alone does, and trees on seeking devices read one file at a time.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../feedback/feedback.h"
#include "../engine/filelist.h"
#include "../engine/foldersearch.h"
#include "../engine/pool.h"
#include "../engine/run.h"
#include "../platform/fs_testaid.h"
#include "../platform/threads.h"
#include "display_double.h"
#include "fsfault.h"
#include "../engine/folderhold.h"
#include "listkit.h"
#include "pairrow.h"
#include "runfixture.h"
#include "runlog.h"
#include "runmode.h"
#include "testrandom.h"
#include "testtree.h"

namespace {

// A tree of folders three deep, some empty, some holding only subfolders, with files of
// a few bytes; `large` files of 5 MiB (two chunks) among them.
void TreeGrow(Random& r, const std::string& root, int large)
{
    static const char* names[] = {"a", "B", "c d", "e.x", "ア", "zz"};
    FolderMake(root);
    std::vector<std::string> folders = {""};
    for (size_t i = 0; i < folders.size() && folders.size() < 40; ++i) {
        int depth = 0;
        for (char c : folders[i]) depth += c == '\\';
        if (depth >= 3) continue;
        int children = i == 0 ? 3 : r.Below(4);
        for (int c = 0; c < children; ++c) folders.push_back(folders[i] + names[r.Below(6)] + std::to_string(c) + "\\");
    }
    for (const std::string& f : folders) {
        FolderMake(root + f);
        int files = f.empty() ? 4 : r.Below(5);
        for (int k = 0; k < files; ++k) FileMake(root + f + "f" + std::to_string(k) + ".txt", std::string(1 + r.Below(9), 'a' + k));
        if (r.Below(3) == 0) FileMake(root + f + "g.dat", "data");
        // Names a listing may fail to convert (see LostMark), listed before the others.
        if (r.Below(4) == 0) FileMake(root + f + "Lost" + std::to_string(r.Below(3)) + ".txt", "lost");
        if (r.Below(6) == 0) FileMake(root + f + "Lostdir\\in.txt", "in");
    }
    for (int k = 0; k < large; ++k) FileMake(root + "big" + std::to_string(k), std::string(5 << 20, (char)('0' + k)));
}

// A copy of every file of `from` below `to`, each file differing in its last byte with
// the chance of one in `differ`.
void TreeCopy(Random& r, const std::string& from, const std::string& to, const std::string& relative, int differ)
{
    FolderMake(to + relative);
    FindRecord record;
    FsListing listing = FsListingStart((from + relative + "*.*").c_str(), &record);
    if (!listing) return;
    std::vector<std::string> folders;
    do {
        std::string name = record.FileName;
        if (name == "." || name == "..") continue;
        if (record.Attributes & AttrDirectory) {
            folders.push_back(relative + name + "\\");
            continue;
        }
        std::string content = FileContent(from + relative + name);
        if (!content.empty() && r.Below(differ) == 0) content.back() ^= 1;
        FileMake(to + relative + name, content);
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
    for (const std::string& f : folders) TreeCopy(r, from, to, f, differ);
}

// Every file below a folder with its content, in a fixed order.
std::string TreeText(const std::string& folder, const std::string& relative = "")
{
    std::string text;
    FindRecord record;
    FsListing listing = FsListingStart((folder + relative + "*.*").c_str(), &record);
    if (!listing) return text;
    std::vector<std::string> names;
    do {
        std::string name = record.FileName;
        if (name != "." && name != "..") names.push_back(name + ((record.Attributes & AttrDirectory) ? "\\" : ""));
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        if (n.back() == '\\') {
            text += relative + n + "\n" + TreeText(folder, relative + n);
        } else {
            text += relative + n + " " + std::to_string(FileContent(folder + relative + n).size()) + "\n";
        }
    }
    return text;
}

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string EventsText()
{
    std::string text;
    for (const DisplayEvent& e : DisplayEvents)
        text += std::to_string(e.Kind) + " " + std::to_string(e.Value) + " " + e.Text + "\n";
    return text;
}

// After a run under the fault layer, cancelled or not, with the pool or alone: every file
// and listing it opened is closed again.
void HandlesClosedExpect()
{
    // Work the run gave up ends on its own, closing what it opened.
    PoolOrphansWait();
    EXPECT_EQ(0, FaultOpenFiles()) << "files left open";
    EXPECT_EQ(0, FaultOpenListings()) << "listings left open";
    EXPECT_EQ(0, FaultOpenFolders()) << "folders left open";
    FaultRemove();
}

// The counts a search's callback saw; a cancel pressed at one of them.
std::vector<int> Counts;
int CancelCount = -1;
int CountKeep(int count)
{
    Counts.push_back(count);
    SourceTitleSet(count);  // shown, among the messages
    if (count == CancelCount) CancelRequested = 1;
    return CancelRequested;
}

struct Searched {
    int Result;
    std::vector<std::string> Paths;
    std::vector<int> Counts;
    std::string Shown;  // the messages and counts in the order shown
};

// A listing that cannot convert the names that begin with "Lost", as the Win32 back end
// gives a name that holds an unpaired surrogate: the walk reports them where it meets
// them.
FindRecord* LostMark(FindRecord* record)
{
    if (strncmp(record->FileName, "Lost", 4) == 0) record->NameLost = 1;
    return record;
}
FsListing LostListingStart(const char* pattern, FindRecord* record)
{
    FsListing listing = FsSystem.ListingStart(pattern, record);
    if (listing) LostMark(record);
    return listing;
}
int LostListingNext(FsListing listing, FindRecord* record)
{
    return FsSystem.ListingNext(listing, record) && LostMark(record);
}

Searched SearchOnce(const std::string& root, const char* pattern, int recurse, int workers, int cancelAt)
{
    CancelRequested = 0;
    Counts.clear();
    CancelCount = cancelAt;
    DoubleReset();
    if (workers) {
        EXPECT_EQ(1, PoolStart(workers, 0));
    }
    FileList head = {};
    Searched s;
    s.Result = FolderSearch(root.c_str(), pattern, &head, recurse, CountKeep);
    PoolStop();
    s.Paths = ::Paths(head);
    s.Counts = Counts;
    s.Shown = EventsText();
    ListClear(head);
    CancelRequested = 0;
    return s;
}

}  // namespace

TEST(Pool, ListsInTheWalksOrderWithItsCountsAndCancelPoints)
{
    TreeGuard tree;
    Random r{20261222};
    std::string root = tree.Base + "tree\\";
    TreeGrow(r, root, 0);
    Fs.ListingStart = LostListingStart;
    Fs.ListingNext = LostListingNext;
    for (const char* pattern : {"*.*", "*.txt"}) {
        for (int recurse = 0; recurse < 2; ++recurse) {
            Searched alone = SearchOnce(root, pattern, recurse, 0, -1);
            ASSERT_GT(alone.Result, recurse ? 20 : 1);
            for (int workers : {1, 4}) {
                SCOPED_TRACE(std::string(pattern) + (recurse ? " with subfolders, " : ", ") + std::to_string(workers) + " workers");
                Searched pooled = SearchOnce(root, pattern, recurse, workers, -1);
                EXPECT_EQ(alone.Result, pooled.Result);
                EXPECT_EQ(alone.Paths, pooled.Paths);
                EXPECT_EQ(alone.Counts, pooled.Counts);
                EXPECT_EQ(alone.Shown, pooled.Shown);
                // A cancel at random counts: the same entries listed, the same result.
                for (int k = 0; k < 6; ++k) {
                    int at = r.Below(alone.Result + 1);
                    Searched a = SearchOnce(root, pattern, recurse, 0, at);
                    Searched p = SearchOnce(root, pattern, recurse, workers, at);
                    EXPECT_EQ(recurse ? -1 : alone.Result, a.Result) << "cancel at " << at;
                    EXPECT_EQ(a.Result, p.Result) << "cancel at " << at;
                    EXPECT_EQ(a.Paths, p.Paths) << "cancel at " << at;
                    EXPECT_EQ(a.Counts, p.Counts) << "cancel at " << at;
                    EXPECT_EQ(a.Shown, p.Shown) << "cancel at " << at;
                }
            }
        }
    }
    EXPECT_NE(std::string::npos, SearchOnce(root, "*.*", 1, 4, -1).Shown.find("■FolderSearch")) << "no name was lost";
    Fs = FsSystem;
}

struct PoolRun : RunFixture {
    // Runs the request with the target's listing of its folder `held` (relative; null:
    // none) held for `milliseconds`, and expects the hold met and waited for and every
    // handle closed again; whether the run ran.
    bool HeldTargetRun(const char* held, int milliseconds)
    {
        DoubleReset();
        FaultInstall();
        if (held) FaultHoldAtPath(FaultListingStart, Target + held + "*.*", milliseconds);
        if (RequestRun() != 1) return false;
        bool heldDone = !held || FaultHoldDone();
        HandlesClosedExpect();
        EXPECT_TRUE(heldDone) << "the listing was not held, or not waited for";
        return true;
    }
};

TEST_F(PoolRun, CancelAtRandomPointsShowsAndDeletesWhatTheRunAloneDoes)
{
    Random r{4711};
    std::string base = Tree.Base + "model\\";
    TreeGrow(r, base + "src\\", 1);
    TreeCopy(r, base + "src\\", base + "dst\\", "", 4);
    FolderMake(base + "dst\\empty\\deeper\\");
    Request.DeleteFiles = 1;
    Request.SearchSubfolders = 1;
    Request.DeleteEmptyFolders = 1;
    const DisplayKind kinds[] = {ShowTitle, ShowStatus, ShowFileBar, ShowLog, ShowTotalBar};
    const int spans[] = {160, 110, 140, 60, 120};
    for (int k = 0; k < 12; ++k) {
        int kind = k % 5;
        int at = 1 + r.Below(spans[kind]);
        SCOPED_TRACE("cancel at event " + std::to_string(at) + " of kind " + std::to_string(kinds[kind]));
        std::string shown[2], left[2];
        for (int pooled = 0; pooled < 2; ++pooled) {
            RunModeSet mode(pooled ? 4 : 0);
            TreeDelete(Source);
            TreeDelete(Target);
            TreeCopy(r, base + "src\\", Source, "", 1 << 30);
            TreeCopy(r, base + "dst\\", Target, "", 1 << 30);
            FolderMake(Target + "empty\\deeper\\");
            DoubleReset();
            DoubleCancelAt(kinds[kind], at);
            CancelRequested = 0;
            FaultInstall();
            ASSERT_EQ(1, RequestRun());
            HandlesClosedExpect();
            shown[pooled] = EventsText();
            left[pooled] = TreeText(Target);
            EXPECT_EQ(TreeText(base + "src\\"), TreeText(Source));
        }
        EXPECT_EQ(shown[0], shown[1]);
        EXPECT_EQ(left[0], left[1]);
        // Whatever the point, the run ends as a run does, interrupted or (a press after
        // the last cancel point) finished.
        std::string log = DoubleLog(), interrupted = CancelText, finished = EndText;
        EXPECT_TRUE(EndsWith(log, interrupted) || EndsWith(log, finished)) << log;
    }
}

TEST_F(PoolRun, CancelDuringALargeComparisonStopsAtTheSameChunkAndLeavesThePairsAhead)
{
    // The large pair first, as a folder's own files come before its subfolders'; the
    // small pairs after it are compared ahead while it is shown.
    std::string big(9 << 20, 'b');
    Request.DeleteFiles = 1;
    Request.SearchSubfolders = 1;
    for (int at = 1; at <= 4; ++at) {
        SCOPED_TRACE("cancel at file bar report " + std::to_string(at));
        std::string shown[2];
        for (int pooled = 0; pooled < 2; ++pooled) {
            RunModeSet mode(pooled ? 4 : 0);
            for (const std::string& root : {Source, Target}) {
                FileMake(root + "big", big);
                for (int k = 0; k < 6; ++k) FileMake(root + "z\\small" + std::to_string(k), "same");
            }
            DoubleReset();
            DoubleCancelAt(ShowFileBar, at);
            CancelRequested = 0;
            FaultInstall();
            ASSERT_EQ(1, RequestRun());
            HandlesClosedExpect();
            shown[pooled] = EventsText();
            EXPECT_TRUE(PathExists(Target + "big"));
            for (int k = 0; k < 6; ++k) EXPECT_TRUE(PathExists(Target + "z\\small" + std::to_string(k))) << k;
        }
        EXPECT_EQ(shown[0], shown[1]);
    }
}

TEST_F(PoolRun, LinksAcrossPairsAreComparedAndDeletedAsByTheRunAlone)
{
    // Each target x/bN is a second name of the source file aN of the pair before it: a
    // pair compared ahead holds files that an earlier pair's deletion needs, and the
    // other way round.
    Request.DeleteFiles = 1;
    std::string shown[2], left[2];
    for (int pooled = 0; pooled < 2; ++pooled) {
        RunModeSet mode(pooled ? 4 : 0);
        TreeDelete(Source);
        TreeDelete(Target);
        for (int k = 0; k < 24; ++k) {
            std::string n = std::to_string(k), content = "content " + n;
            FileMake(Source + "a" + n, content);
            FileMake(Target + "a" + n, content);
            FileMake(Source + "b" + n, content);
            ASSERT_TRUE(FsHardLinkCreate((Source + "a" + n).c_str(), (Target + "b" + n).c_str()));
        }
        DoubleReset();
        FaultInstall();
        ASSERT_EQ(1, RequestRun());
        HandlesClosedExpect();
        shown[pooled] = EventsText();
        left[pooled] = TreeText(Target) + TreeText(Source);
    }
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(left[0], left[1]);
}

namespace {

// Every name below a folder, in a fixed order, with its mode bits, what a link holds and
// a file's bytes: links are shown as links and not followed.
std::string LinkTreeText(const std::string& folder, const std::string& relative = "")
{
    std::string text;
    FindRecord record;
    FsListing listing = FsListingStart((folder + relative + "*.*").c_str(), &record);
    if (!listing) return text;
    std::vector<std::pair<std::string, uint32_t>> names;
    do {
        std::string name = record.FileName;
        if (name != "." && name != "..") names.push_back({name, record.Attributes});
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
    std::sort(names.begin(), names.end());
    for (const auto& [name, attributes] : names) {
        std::string path = folder + relative + name, to = SymbolicLinkRead(path);
        char mode[16];
        snprintf(mode, sizeof mode, "%o", ModeGet(path));
        text += relative + name + " " + mode;
        if (!to.empty()) {
            text += " -> " + to + "\n";
        } else if (attributes & AttrDirectory) {
            text += "\\\n" + LinkTreeText(folder, relative + name + "\\");
        } else {
            text += " " + FileContent(path) + "\n";
        }
    }
    return text;
}

// The lines of a tree's text after a run whose name was there before with another line.
std::string LinesChanged(const std::string& before, const std::string& after)
{
    std::map<std::string, std::string> was;
    auto Name = [](const std::string& line) { return line.substr(0, line.find(' ')); };
    size_t at = 0;
    for (size_t end; (end = before.find('\n', at)) != std::string::npos; at = end + 1)
        was[Name(before.substr(at, end - at))] = before.substr(at, end - at);
    std::string changed;
    at = 0;
    for (size_t end; (end = after.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = after.substr(at, end - at);
        auto it = was.find(Name(line));
        if (it != was.end() && it->second != line) changed += it->second + " became " + line + "\n";
    }
    return changed;
}

// Where two texts of events part: the first line that differs, in each of them.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    size_t at = 0, line = 1;
    while (at < a.size() && at < b.size() && a[at] == b[at]) line += a[at++] == '\n';
    size_t start = a.rfind('\n', at ? at - 1 : 0);
    start = start == std::string::npos || at == 0 ? 0 : start + 1;
    auto LineAt = [&](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
    return "event " + std::to_string(line) + ": alone \"" + LineAt(a) + "\", with the pool \"" + LineAt(b) + "\"";
}

// One name of a link case: 'f' a file of the bytes `What`, 's' a symbolic link holding
// the full path `What`, 'r' one holding the name alone of its folder-mate `What`, 'h' a
// second name of the file `What`. Paths are "s:" or "t:" for the source or the target
// root followed by the path below it.
struct LinkMade {
    char Kind;
    const char* Path;
    const char* What;
    bool ReadOnly;
};
struct LinkCase {
    const char* Name;
    std::vector<LinkMade> Made;
};

}  // namespace

TEST_F(PoolRun, LinksOfEveryKindShowDeleteAndLeaveWhatTheRunAloneDoes)
{
    // Each case twelve times over, the copies' names interleaved in list order, so that
    // the pool has compared the pairs ahead before an earlier pair deletes their files.
    const LinkCase cases[] = {
        {"a target link to a target file that goes first",
         {{'f', "s:a", "same", 0}, {'f', "s:b", "same", 0}, {'f', "t:a", "same", 0}, {'r', "t:b", "t:a", 0}}},
        {"a target link to a read-only target file that goes first",
         {{'f', "s:a", "same", 0}, {'f', "s:b", "same", 0}, {'f', "t:a", "same", 1}, {'s', "t:b", "t:a", 0}}},
        {"a target link to a read-only target file that goes after it",
         {{'f', "s:a", "same", 0}, {'f', "s:b", "same", 0}, {'f', "t:b", "same", 1}, {'r', "t:a", "t:b", 0}}},
        {"a target link to a read-only target file that stays, its own twin differing",
         {{'f', "s:a", "same", 0}, {'f', "s:b", "sane", 0}, {'f', "t:b", "same", 1}, {'r', "t:a", "t:b", 0}}},
        {"a chain of target links whose first link goes first",
         {{'f', "s:a", "same", 0}, {'f', "s:b", "same", 0}, {'f', "s:c", "same", 0}, {'s', "t:b", "s:a", 0},
          {'r', "t:c", "t:b", 0}}},
        {"a source link to a target file that goes first",
         {{'f', "s:a", "same", 0}, {'s', "s:b", "t:a", 0}, {'f', "t:a", "same", 0}, {'f', "t:b", "same", 0}}},
        {"a target link to a read-only source file of another path",
         {{'f', "s:a", "same", 1}, {'f', "s:b", "same", 0}, {'s', "t:b", "s:a", 0}}},
        {"a target name of a read-only source file of another path",
         {{'f', "s:a", "same", 1}, {'f', "s:b", "same", 0}, {'h', "t:b", "s:a", 0}}},
        {"two names of a read-only target file, the second one's twin differing",
         {{'f', "s:a", "same", 0}, {'f', "s:b", "sane", 0}, {'f', "t:a", "same", 1}, {'h', "t:b", "t:a", 0}}},
        {"dangling links on both sides",
         {{'f', "s:a", "", 0}, {'s', "t:a", "t:none", 0}, {'s', "s:b", "s:none", 0}, {'f', "t:b", "", 0}}},
        {"folder links both ways",
         {{'f', "s:d\\in.txt", "same", 0}, {'s', "t:d", "s:d", 0}, {'s', "s:e", "t:", 0}, {'f', "s:f", "same", 0},
          {'f', "t:f", "same", 0}}},
    };
    const int copies = 12;
    for (const LinkCase& c : cases) {
        for (int options = 0; options < 8; ++options) {
            SCOPED_TRACE(std::string(c.Name) + ", options " + std::to_string(options));
            Request.DeleteFiles = options & 1;
            Request.SearchSubfolders = (options >> 1) & 1;
            Request.DeleteEmptyFolders = (options >> 2) & 1;
            std::string shown[2], left[2], logged[2];
            bool made = true;
            for (int pooled = 0; pooled < 2 && made; ++pooled) {
                RunModeSet mode(pooled ? 4 : 0);
                TreeDelete(Source);
                TreeDelete(Target);
                FolderMake(Source);
                FolderMake(Target);
                for (int k = 0; k < copies; ++k) {
                    auto At = [&](const char* place) {
                        std::string below = place + 2;
                        return (place[0] == 's' ? Source : Target) + (below.empty() ? "" : std::to_string(k) + "_" + below);
                    };
                    for (const LinkMade& m : c.Made) {
                        std::string path = At(m.Path);
                        if (m.Kind == 'f') FileMake(path, m.What);
                        if (m.Kind == 's' || m.Kind == 'r') made = made && SymbolicLinkMake(At(m.What), path, m.Kind == 'r');
                        if (m.Kind == 'h') made = made && FsHardLinkCreate(At(m.What).c_str(), path.c_str());
                        if (m.ReadOnly) FsAttributesSet(path.c_str(), AttrReadOnly);
                    }
                }
                if (!made) break;  // no symbolic links here (Win32 builds)
                std::string sourceBefore = LinkTreeText(Source), targetBefore = LinkTreeText(Target);
                DoubleReset();
                ASSERT_EQ(1, RequestRun());
                shown[pooled] = EventsText();
                logged[pooled] = DoubleLog();
                left[pooled] = LinkTreeText(Target);
                // Nothing of the source changes, a file a target link names included; what
                // stays in the target is what it was.
                EXPECT_EQ(sourceBefore, LinkTreeText(Source)) << (pooled ? "with the pool" : "alone");
                EXPECT_EQ("", LinesChanged(targetBefore, left[pooled])) << (pooled ? "with the pool" : "alone");
            }
            if (!made) break;
            EXPECT_TRUE(shown[0] == shown[1]) << FirstDifference(shown[0], shown[1]) << "\nthe log alone:\n"
                                              << logged[0] << "with the pool:\n" << logged[1];
            EXPECT_EQ(left[0], left[1]);
        }
    }
}

namespace {

// What a run's file calls looked like: the opens for reading and the listings started,
// each with whether the run's own thread made it, and the most files open at once.
struct Call {
    std::string Path;
    bool OnRunThread;
    bool operator==(const Call& o) const { return Path == o.Path && OnRunThread == o.OnRunThread; }
};
std::vector<Call> Opened, Listed;
int OpenNow = 0, OpenMost = 0;
thread_local bool RunThreadIs = false;
SyncLock CallGuard = LockMake();
std::string SeekingRoots[2];  // the roots whose device reports a seek penalty
FsBackend KeepBelow = FsSystem;  // what the calls kept go on to
// The reads of a run, under CallGuard: the files open by handle; per root (source,
// target) the files read, each once for a run of reads of it, the reads in flight and
// the most at once. While `ReadsMeet` is on, the first read of a root that does not
// seek waits, up to a generous deadline, until another read of that root is in flight.
std::string ReadTargetRoot;  // reads of files below it are the target's
std::map<FsFile, std::string> OpenPaths;
std::vector<std::string> ReadFiles[2];
int ReadsNow[2], ReadsMost[2];
bool ReadsMeet = false, ReadsMet[2];
std::vector<std::string> ReadsFailing;  // every read of these files fails
SyncSignal ReadBegun = SignalMake();

int SeekAnswer(const char* path)
{
    for (const std::string& root : SeekingRoots)
        if (!root.empty() && root == path) return 1;
    return -1;  // no answer: read in parallel
}

FsListing ListingKeep(const char* pattern, FindRecord* record)
{
    LockTake(CallGuard);
    Listed.push_back({pattern, RunThreadIs});
    LockLeave(CallGuard);
    return KeepBelow.ListingStart(pattern, record);
}

FsFile OpenKeep(FsFolder folder, const char* path)
{
    FsFile file = KeepBelow.ReadOpen(folder, path);
    LockTake(CallGuard);
    Opened.push_back({path, RunThreadIs});
    if (file != FsNoFile && ++OpenNow > OpenMost) OpenMost = OpenNow;
    if (file != FsNoFile) OpenPaths[file] = path;
    LockLeave(CallGuard);
    return file;
}

FsFile DeletableKeep(FsFolder folder, const char* path)
{
    FsFile file = KeepBelow.DeletableOpen(folder, path);
    LockTake(CallGuard);
    if (file != FsNoFile && ++OpenNow > OpenMost) OpenMost = OpenNow;
    if (file != FsNoFile) OpenPaths[file] = path;
    LockLeave(CallGuard);
    return file;
}

void CloseKeep(FsFile file)
{
    LockTake(CallGuard);
    --OpenNow;
    OpenPaths.erase(file);
    LockLeave(CallGuard);
    KeepBelow.Close(file);
}

int ReadKeep(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    LockTake(CallGuard);
    std::string path = OpenPaths.count(file) ? OpenPaths[file] : "";
    int side = path.compare(0, ReadTargetRoot.size(), ReadTargetRoot) == 0 ? 1 : 0;
    if (ReadFiles[side].empty() || ReadFiles[side].back() != path) ReadFiles[side].push_back(path);
    if (++ReadsNow[side] > ReadsMost[side]) ReadsMost[side] = ReadsNow[side];
    SignalRaise(ReadBegun);
    if (ReadsMeet && SeekingRoots[side].empty() && !ReadsMet[side]) {
        ReadsMet[side] = true;
        unsigned long long deadline = ClockMilliseconds() + 10000;
        while (ReadsMost[side] < 2 && ClockMilliseconds() < deadline) SignalWaitTimed(ReadBegun, CallGuard, 100);
    }
    bool fails = std::find(ReadsFailing.begin(), ReadsFailing.end(), path) != ReadsFailing.end();
    LockLeave(CallGuard);
    *done = 0;
    int ok = fails ? 0 : KeepBelow.Read(file, buffer, count, done);
    LockTake(CallGuard);
    --ReadsNow[side];
    LockLeave(CallGuard);
    return ok;
}

// Installs the fault layer and above it the keeping layer: the devices' answers from
// SeekingRoots, and the opens, closes and reads kept; with `listings` the listings kept
// too, with `deletions` the opens for deletion.
void KeepingLayerInstall(bool listings, bool deletions)
{
    FaultInstall();
    KeepBelow = Fs;
    Fs.SeekPenaltyGet = SeekAnswer;
    if (listings) Fs.ListingStart = ListingKeep;
    Fs.ReadOpen = OpenKeep;
    if (deletions) Fs.DeletableOpen = DeletableKeep;
    Fs.Close = CloseKeep;
    Fs.Read = ReadKeep;
}

// The calls of one root, in order.
std::vector<Call> Of(const std::vector<Call>& calls, const std::string& root)
{
    std::vector<Call> of;
    for (const Call& c : calls)
        if (c.Path.compare(0, root.size(), root) == 0) of.push_back(c);
    return of;
}

std::vector<std::string> PathsOf(const std::vector<Call>& calls)
{
    std::vector<std::string> paths;
    for (const Call& c : calls) paths.push_back(c.Path);
    return paths;
}

bool AnyOnRunThread(const std::vector<Call>& calls)
{
    for (const Call& c : calls)
        if (c.OnRunThread) return true;
    return false;
}

bool AllOnRunThread(const std::vector<Call>& calls)
{
    for (const Call& c : calls)
        if (!c.OnRunThread) return false;
    return true;
}

}  // namespace

// A tree on a device that seeks is listed by the run's thread and read one file after
// the other, in list order, even while the other tree, on a device that does not seek,
// is read by the workers at once; what the run shows is the run alone's.
TEST_F(PoolRun, TreesOnSeekingDevicesAreListedAndReadOneFileAtATimeInListOrder)
{
    Random r{1234};
    TreeGrow(r, Source, 1);
    TreeCopy(r, Source, Target, "", 3);
    Request.SearchSubfolders = 1;
    RunThreadIs = true;
    struct Case {
        const char* Name;
        bool SourceSeeks, TargetSeeks;
    } cases[] = {
        {"no device answers", false, false},
        {"the source's device seeks", true, false},
        {"the target's device seeks", false, true},
        {"both devices seek", true, true},
    };
    std::vector<Call> aloneOpened, aloneListed;
    std::vector<std::string> aloneRead[2];
    std::string aloneShown;
    ReadTargetRoot = Target;
    for (int c = -1; c < 4; ++c) {
        SCOPED_TRACE(c < 0 ? "alone" : cases[c].Name);
        RunModeSet mode(c < 0 ? 0 : 4, DevicesAsked);
        SeekingRoots[0] = c >= 0 && cases[c].SourceSeeks ? Source : "";
        SeekingRoots[1] = c >= 0 && cases[c].TargetSeeks ? Target : "";
        KeepingLayerInstall(true, false);
        Opened.clear();
        Listed.clear();
        OpenNow = OpenMost = 0;
        for (int side = 0; side < 2; ++side) {
            ReadFiles[side].clear();
            ReadsNow[side] = ReadsMost[side] = 0;
            ReadsMet[side] = false;
        }
        ReadsMeet = c >= 0 && !(cases[c].SourceSeeks && cases[c].TargetSeeks);
        DoubleReset();
        ASSERT_EQ(1, RequestRun());
        HandlesClosedExpect();
        ReadsMeet = false;
        if (c < 0) {
            aloneOpened = Opened;
            aloneListed = Listed;
            for (int side = 0; side < 2; ++side) aloneRead[side] = ReadFiles[side];
            aloneShown = EventsText();
            ASSERT_GT(Opened.size(), 40u);
            continue;
        }
        EXPECT_EQ(aloneShown, EventsText());
        bool anySeeks = cases[c].SourceSeeks || cases[c].TargetSeeks;
        if (cases[c].SourceSeeks && cases[c].TargetSeeks) {
            // Every pair one after the other, in list order, and by a worker: the run's
            // thread waits for each, free to answer a cancel whatever the device holds.
            EXPECT_EQ(PathsOf(aloneOpened), PathsOf(Opened));
            EXPECT_LE(OpenMost, 2);
        } else {
            EXPECT_FALSE(AllOnRunThread(Opened)) << "no worker compared";
        }
        // Where a tree seeks, the run's thread never waits in a read of it itself.
        if (anySeeks) {
            EXPECT_FALSE(AnyOnRunThread(Opened)) << "the run's thread read a pair itself";
        }
        for (int side = 0; side < 2; ++side) {
            const std::string& root = side ? Target : Source;
            bool seeks = side ? cases[c].TargetSeeks : cases[c].SourceSeeks;
            if (seeks) {
                EXPECT_EQ(Of(aloneListed, root), Of(Listed, root)) << root;
                EXPECT_EQ(aloneRead[side], ReadFiles[side]) << root << ": not read in list order";
                EXPECT_EQ(1, ReadsMost[side]) << root;
            } else {
                EXPECT_FALSE(AllOnRunThread(Of(Listed, root))) << root << ": no worker listed";
                EXPECT_GE(ReadsMost[side], 2) << root << ": no two reads in flight together";
            }
        }
    }
    RunThreadIs = false;
}

// One tree on a device that seeks, the other not, with deletion: the pool shows, deletes
// and leaves what the run alone does, when reads of either file of a pair fail (the
// source's named first), and through the messages after which the window lets go of
// its pairs and hands them out again.
TEST_F(PoolRun, MixedDevicesShowDeleteAndLeaveWhatTheRunAloneDoes)
{
    Random r{2024};
    std::string model = Tree.Base + "model\\";
    TreeGrow(r, model + "src\\", 1);
    TreeCopy(r, model + "src\\", model + "dst\\", "", 4);
    OptionsAllSet();
    ReadTargetRoot = Target;
    struct Case {
        const char* Name;
        int Seeking;  // 0 the source's device, 1 the target's
        std::vector<std::string> Failing;  // below the roots, s: the source's, t: the target's
    } cases[] = {
        {"the source seeks, no read fails", 0, {}},
        {"the target seeks, no read fails", 1, {}},
        {"the source seeks, a source read fails", 0, {"s:f1.txt"}},
        {"the source seeks, a target read fails", 0, {"t:f1.txt"}},
        {"the source seeks, both reads of a pair fail", 0, {"s:f1.txt", "t:f1.txt"}},
        {"the source seeks, both reads of a large pair fail", 0, {"s:big0", "t:big0"}},
        {"the target seeks, a target read fails", 1, {"t:f2.txt"}},
        {"the target seeks, both reads of a pair fail", 1, {"s:f2.txt", "t:f2.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string shown[2], left[2];
        for (int pooled = 0; pooled < 2; ++pooled) {
            RunModeSet mode(pooled ? 4 : 0, DevicesAsked);
            TreeDelete(Source);
            TreeDelete(Target);
            TreeCopy(r, model + "src\\", Source, "", 1 << 30);
            TreeCopy(r, model + "dst\\", Target, "", 1 << 30);
            SeekingRoots[0] = c.Seeking == 0 ? Source : "";
            SeekingRoots[1] = c.Seeking == 1 ? Target : "";
            ReadsFailing.clear();
            for (const std::string& f : c.Failing) ReadsFailing.push_back((f[0] == 's' ? Source : Target) + f.substr(2));
            KeepingLayerInstall(false, true);
            DoubleReset();
            ASSERT_EQ(1, RequestRun());
            HandlesClosedExpect();
            shown[pooled] = EventsText();
            left[pooled] = TreeText(Target);
        }
        EXPECT_EQ(shown[0], shown[1]);
        EXPECT_EQ(left[0], left[1]);
        EXPECT_NE(std::string::npos, shown[0].find(c.Failing.empty() ? "削除" : "■FileCompare")) << shown[0];
    }
    ReadsFailing.clear();
    SeekingRoots[0] = SeekingRoots[1] = "";
}

// A tree of many folders of one file each, every pair identical: the folders held open at
// once stay within what the pairs open at once need, and the few kept for the next
// pairs, whatever the tree's size.
TEST_F(PoolRun, TheFoldersHeldOpenAtOnceAreBoundedByThePairsOpenAtOnce)
{
    const int folders = 300, workers = 4;
    for (int i = 0; i < folders; ++i) {
        char name[32];
        snprintf(name, sizeof name, "f%03d\\a\\x.txt", i);
        FileMake(Source + name, "twin");
        FileMake(Target + name, "twin");
    }
    OptionsAllSet();
    for (int deleting = 0; deleting < 2; ++deleting) {
        SCOPED_TRACE(deleting ? "deleting" : "reporting");
        Request.DeleteFiles = deleting;
        RunModeSet mode(workers);
        DoubleReset();
        FaultInstall();
        EXPECT_EQ(1, RequestRun());
        // Per tree: the root, the idle ones kept, one for each pair open at once (the pairs
        // a deleting window holds and the pass's own), and for each worker the parent it
        // holds while it opens a folder new to the tree.
        const int pairsOpen = deleting ? 16 * workers + 1 : workers + 1;
        EXPECT_LE(FaultOpenFoldersMost(), 2 * (1 + FolderIdleMost + pairsOpen + workers));
        EXPECT_GT(FaultOpenFoldersMost(), 2);
        HandlesClosedExpect();
    }
    EXPECT_FALSE(PathExists(Target + "f000\\"));
}

TEST(Pool, ADeviceQueryOfAMissingFolderHasNoAnswer)
{
    TreeGuard tree;
    EXPECT_EQ(-1, FsSeekPenaltyGet((tree.Base + "missing\\").c_str()));
    int answer = FsSeekPenaltyGet(tree.Base.c_str());
    EXPECT_TRUE(answer == -1 || answer == 0 || answer == 1);
}

#ifndef _WIN32
// Only network and FUSE file systems are taken to have no seek penalty without a device
// of their own to ask: memory and kernel file systems still do not answer.
TEST(Pool, FileSystemsWithoutABlockDeviceAnswerOnlyWhenTheyAreNetworkOnes)
{
    for (const char* root : {"\\dev\\shm\\", "\\proc\\"}) EXPECT_EQ(-1, FsSeekPenaltyGet(root)) << root;
}
#endif

TEST_F(PoolRun, LargePairsComparedAheadSideBySideShowWhatTheRunAloneShows)
{
    // Three pairs of three chunks each, compared by three workers at once: while the
    // pass shows one, the chunks of the others are published too. How the workers' chunks
    // interleave with the pass varies from run to run, hence several runs with the pool.
    for (int deleteFiles = 0; deleteFiles < 2; ++deleteFiles) {
        Request.DeleteFiles = deleteFiles;
        std::string alone;
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE((deleteFiles ? "deleting, " : "") + std::string(run ? "with the pool" : "alone"));
            RunModeSet mode(run ? 4 : 0);
            for (int k = 0; k < 3 && (run == 0 || deleteFiles); ++k) {
                std::string content(9 << 20, (char)('p' + k));
                FileMake(Source + "large" + std::to_string(k), content);
                FileMake(Target + "large" + std::to_string(k), content);
            }
            DoubleReset();
            FaultInstall();
            ASSERT_EQ(1, RequestRun());
            HandlesClosedExpect();
            if (run == 0) alone = EventsText();
            EXPECT_EQ(alone, EventsText());
            EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
            for (int k = 0; k < 3; ++k) EXPECT_EQ(!deleteFiles, PathExists(Target + "large" + std::to_string(k))) << k;
        }
    }
}

TEST_F(PoolRun, ManyWorkersShareTheBuffersAndGiveTheVerdictsOfTheRunAlone)
{
    // Pair k holds bytes of its own, so that a comparison that met another pair's bytes
    // in its part of the buffers would reach another verdict. Every other pair differs in
    // one byte, far into a file or in its last chunk, which is smaller than the others.
    struct Case {
        int Workers;
        int Pairs;
        size_t Size;
        size_t DifferAt;
    } cases[] = {
        {8, 24, 3u << 20, (2u << 20) + 4099},                       // each worker its part of half the buffers
        {PoolWorkersMost, 16, (4u << 20) + (64u << 10), (4u << 20) + 777},  // the most: pairs of two chunks
    };
    Request.DeleteFiles = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Workers) + " workers");
        RunModeSet mode(c.Workers);
        TreeDelete(Source);
        TreeDelete(Target);
        std::vector<std::string> kept;
        for (int k = 0; k < c.Pairs; ++k) {
            std::string name = "p" + std::to_string(100 + k), content(c.Size, 0);
            for (size_t i = 0; i < c.Size; i += 512) content[i] = (char)(k + 1);
            FileMake(Source + name, content);
            if (k % 2) {
                content[c.DifferAt + (size_t)k] ^= 0x40;
                kept.push_back(name);
            }
            FileMake(Target + name, content);
        }
        DoubleReset();
        ASSERT_EQ(1, RequestRun());
        EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
        std::string left;
        for (const std::string& name : kept) left += name + " " + std::to_string(c.Size) + "\n";
        EXPECT_EQ(left, TreeText(Target));
        size_t deleted = 0;
        for (const std::string& line : DoubleTexts(ShowLog)) deleted += line.find("：削除：") != std::string::npos;
        EXPECT_EQ((size_t)(c.Pairs - (int)kept.size()), deleted);
    }
}

TEST_F(PoolRun, FewerWorkersThanAskedCompareInTheMemoryTheyHave)
{
    // Of the twelve workers asked for, the system starts two: each has the share of the
    // buffers reckoned for twelve. Pairs of three chunks, each of bytes of its own, every
    // other differing in its last chunk: a read past a worker's memory meets another's.
    struct ThreadsRefused {
        ThreadsRefused() { ThreadStartsLeft = 2; }
        ~ThreadsRefused() { ThreadStartsLeft = -1; }
    };
    RunModeSet mode(12);
    Request.DeleteFiles = 1;
    std::vector<std::string> kept;
    const size_t size = 9u << 20;
    for (int k = 0; k < 6; ++k) {
        std::string name = "p" + std::to_string(k), content(size, (char)('a' + k));
        FileMake(Source + name, content);
        if (k % 2) {
            content[size - 1 - (size_t)k] ^= 0x20;
            kept.push_back(name);
        }
        FileMake(Target + name, content);
    }
    DoubleReset();
    {
        ThreadsRefused refused;
        ASSERT_EQ(1, RequestRun());
        EXPECT_EQ(0, ThreadStartsLeft) << "the system was not asked for the threads it refused";
    }
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    std::string left;
    for (const std::string& name : kept) left += name + " " + std::to_string(size) + "\n";
    EXPECT_EQ(left, TreeText(Target));
}

namespace {

// Of the subfolders `a` and `b` of `folder`, whose names fold alike, the one its listing
// gives first, as a walk meets it; empty unless both are listed, as where the file
// system folds letter case itself.
std::string FirstListedOf(const std::string& folder, const std::string& a, const std::string& b)
{
    FindRecord record;
    FsListing listing = FsListingStart((folder + "*.*").c_str(), &record);
    std::string first;
    int seen = 0;
    if (!listing) return first;
    do {
        if (record.FileName != a && record.FileName != b) continue;
        if (first.empty()) first = record.FileName;
        ++seen;
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
    return seen == 2 ? first : std::string();
}

}  // namespace

// Target folders whose paths fold to one (A\ and a\, A\b\ and a\B\) hold a candidate each
// for the source's files, and each is listed at another time, held by its device: every
// source file pairs with the candidate its walk meets first, whether identical or not,
// and the pool shows and deletes what the run alone does.
TEST_F(PoolRun, FoldedPathsThatComeBackInLaterFoldersPairAsByTheRunAlone)
{
    Request.DeleteFiles = 1;
    Request.SearchSubfolders = 1;
    // Source file, then its candidate in A\ and in a\; "w" differs in the first of them.
    struct Name {
        const char *Source, *Upper, *Lower, *UpperContent;
    } names[] = {
        {"A\\w.txt", "A\\w.txt", "a\\W.txt", "other"},
        {"A\\x.txt", "A\\x.txt", "a\\X.TXT", "A\\x.txt"},
        {"A\\y.txt", "A\\Y.TXT", "a\\y.txt", "A\\y.txt"},
        {"A\\B\\z.txt", "A\\b\\z.txt", "a\\B\\Z.txt", "A\\B\\z.txt"},
    };
    const char* held[] = {nullptr, "", "A\\", "a\\", "A\\b\\", "a\\B\\"};
    std::string alone;
    for (const char* h : held) {
        SCOPED_TRACE(h ? "the pool, the target's listing of \"" + std::string(h) + "\" held" : "alone");
        RunModeSet mode(h ? 4 : 0);
        TreeDelete(Source);
        TreeDelete(Target);
        for (const Name& n : names) {
            FileMake(Source + n.Source, n.Source);
            FileMake(Target + n.Upper, n.UpperContent);
            FileMake(Target + n.Lower, n.Source);
        }
        std::string first = FirstListedOf(Target, "A", "a");
        if (first.empty())
            GTEST_SKIP() << "the file system folds the letter case of names";
        // Of each pair of candidates the one met first is paired, and deleted when
        // identical: the other is left, never paired, whatever its bytes.
        std::string left;
        for (const Name& n : names) {
            bool identical = first == "A" ? std::string(n.UpperContent) == n.Source : true;
            if (!identical) left += std::string(n.Upper) + " " + n.Lower + " ";
            else left += std::string(first == "A" ? n.Lower : n.Upper) + " ";
        }
        ASSERT_TRUE(HeldTargetRun(h, 300));
        EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
        std::string found;
        for (const Name& n : names) {
            if (PathExists(Target + n.Upper)) found += std::string(n.Upper) + " ";
            if (PathExists(Target + n.Lower)) found += std::string(n.Lower) + " ";
        }
        EXPECT_EQ(left, found);
        if (!h) alone = EventsText();
        EXPECT_EQ(alone, EventsText());
    }
}

// The pool pairs a source folder's files while the target is still being listed, once
// every target folder of its path under folding has been listed. Both trees hold
// folders whose paths fold alike (A\ and a\, and below them B\ and b\), each side's
// candidates with other bytes, so that a file paired before a later candidate of its
// path was listed would pair otherwise, or not at all; the target's listing of each of
// its folders in turn is held meanwhile. Reporting and deleting, the pool shows and
// leaves what the run alone does.
TEST_F(PoolRun, PairsFormedWhileTheTargetIsStillListedAreThoseOfTheRunAlone)
{
    Request.SearchSubfolders = 1;
    struct Entry {
        const char *Path, *Content;
    };
    struct Tree {
        const char* Name;
        std::vector<Entry> Source, Target;
        std::vector<const char*> Held;  // the target folders whose listing is held, in turn
    } trees[] = {
        {"two spellings of one folder on both sides",
         {{"A\\f.txt", "1"}, {"A\\g.txt", "g"}, {"a\\f.txt", "2"}, {"a\\g.txt", "g"}, {"h.txt", "h"}},
         {{"A\\f.txt", "2"}, {"A\\G.TXT", "g"}, {"a\\F.TXT", "1"}, {"a\\g.txt", "x"}, {"h.txt", "h"}},
         {"", "A\\", "a\\"}},
        {"spellings that come back below later folders",
         {{"A\\B\\f.txt", "1"}, {"a\\b\\f.txt", "2"}, {"a\\b\\C\\h.txt", "3"}, {"z\\f.txt", "z"}},
         {{"A\\b\\f.txt", "2"}, {"a\\B\\f.txt", "1"}, {"a\\B\\c\\h.txt", "3"}, {"A\\B\\c\\H.txt", "3"}, {"Z\\F.txt", "z"}},
         {"A\\", "a\\", "A\\b\\", "a\\B\\", "A\\B\\", "a\\B\\c\\"}},
    };
    for (const Tree& tree : trees) {
        for (int deleting = 0; deleting < 2; ++deleting) {
            Request.DeleteFiles = deleting;
            std::string alone, aloneLeft;
            std::vector<const char*> held = {nullptr};
            held.insert(held.end(), tree.Held.begin(), tree.Held.end());
            for (const char* h : held) {
                SCOPED_TRACE(std::string(tree.Name) + (deleting ? ", deleting" : ", reporting") +
                             (h ? ", the pool, the target's listing of \"" + std::string(h) + "\" held" : ", alone"));
                RunModeSet mode(h ? 4 : 0);
                TreeDelete(Source);
                TreeDelete(Target);
                for (const Entry& e : tree.Source) FileMake(Source + e.Path, e.Content);
                for (const Entry& e : tree.Target) FileMake(Target + e.Path, e.Content);
                if (FirstListedOf(Target, "A", "a").empty() || FirstListedOf(Source, "A", "a").empty())
                    GTEST_SKIP() << "the file system folds the letter case of names";
                ASSERT_TRUE(HeldTargetRun(h, 200));
                std::string left;
                for (const Entry& e : tree.Target)
                    if (PathExists(Target + e.Path)) left += std::string(e.Path) + " ";
                if (!h) {
                    alone = EventsText();
                    aloneLeft = left;
                    EXPECT_NE(std::string::npos, alone.find(deleting ? "削除" : "同一"));
                }
                EXPECT_EQ(aloneLeft, left);
                EXPECT_EQ(alone, EventsText());
            }
        }
    }
}

TEST_F(PoolRun, MessagesAnywhereInTheWindowShowDeleteAndLeaveWhatTheRunAloneDoes)
{
    // Pairs that differ, two of them over two chunks, and identical ones; a message
    // wherever the table puts one. With four workers the window holds 64 pairs, refilled
    // by halves; after a message a few at a time. Files written long ago keep the
    // verdicts "differs" across a message; fresh ones are compared again.
    struct Case {
        const char* Name;
        std::vector<int> Messages;
    };
    std::vector<int> everyThird, everyOther;
    for (int k = 0; k < 90; k += 3) everyThird.push_back(k);
    for (int k = 1; k < 90; k += 2) everyOther.push_back(k);
    const Case cases[] = {
        {"the first pair", {0}},
        {"a pair in the middle", {31}},
        {"the last pair of the window", {63}},
        {"the first pair past the window", {64}},
        {"consecutive pairs", {10, 11, 12}},
        {"the pair the window is refilled at", {32}},
        {"pairs just after the refill that follows a message", {20, 22, 23, 25}},
        {"every third pair", everyThird},
        {"every other pair", everyOther},
    };
    Request.DeleteFiles = 1;
    ReadTargetRoot = Target;
    RunThreadIs = true;
    for (const Case& c : cases) {
        std::string layout(90, 'd');
        for (size_t k = 2; k < layout.size(); k += 3) layout[k] = 'i';
        layout[13] = layout[40] = 'L';
        for (int k : c.Messages) layout[(size_t)k] = 'm';
        for (int age : {0, 60})
            for (int seeking : {-1, 0, 1}) {
                SCOPED_TRACE(std::string("a message at ") + c.Name + (age ? ", files written long ago" : "") +
                             (seeking < 0 ? "" : seeking ? ", the target seeks" : ", the source seeks"));
                std::string shown[2], left[2];
                for (int pooled = 0; pooled < 2; ++pooled) {
                    RunModeSet mode(pooled ? 4 : 0, DevicesAsked);
                    TreeDelete(Source);
                    TreeDelete(Target);
                    PairRowMake(Source, Target, layout, age);
                    SeekingRoots[0] = seeking == 0 ? Source : "";
                    SeekingRoots[1] = seeking == 1 ? Target : "";
                    DoubleReset();
                    KeepingLayerInstall(false, true);
                    Opened.clear();
                    for (int side = 0; side < 2; ++side) ReadsNow[side] = ReadsMost[side] = 0;
                    ASSERT_EQ(1, RequestRun());
                    HandlesClosedExpect();
                    shown[pooled] = EventsText();
                    left[pooled] = LinkTreeText(Target) + LinkTreeText(Source);
                }
                EXPECT_EQ(shown[0], shown[1]) << FirstDifference(shown[0], shown[1]);
                EXPECT_EQ(left[0], left[1]);
                EXPECT_EQ(c.Messages.size(), DoubleTexts(ShowMessage).size());
                // Also while the window refills after a message, the seeking tree is read
                // one file at a time, and never by the run's thread.
                if (seeking >= 0) {
                    EXPECT_EQ(1, ReadsMost[seeking]);
                    EXPECT_FALSE(AnyOnRunThread(Opened)) << "the run's thread read a pair itself";
                }
            }
    }
    SeekingRoots[0] = SeekingRoots[1] = "";
    RunThreadIs = false;
}
