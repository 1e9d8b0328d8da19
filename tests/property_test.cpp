// Random tree pairs run with every combination of the three options, the two trees
// side by side or, for every other seed, one inside the other (a backup kept in the
// source tree, or the source kept in the target tree, its root spelled another way
// half of the time). After each run:
// a target file is gone only if a byte-identical source file at its paired path still
// exists; the source tree (without a backup inside it) and everything outside the
// two roots are unchanged; every
// removed folder lay below the target root and held nothing that remains; the root
// remains; the numbered log lines are exactly the identical pairs; the only messages
// are those of identical pairs that are one file under two names.
//
// Each tree pair comes from one seed. Without settings the test runs a fixed list of
// seeds, the same on every machine. TP_PROPERTY_CASES sets the number of tree pairs:
// the fixed seeds first, then fresh ones from the clock, each printed as it starts.
// TP_PROPERTY_SEED replays from one seed on (TP_PROPERTY_CASES of them, or one). A
// failure names the seed and options that replay it.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../feedback/feedback.h"
#include "../engine/run.h"
#include "display_double.h"
#include "runmode.h"
#include "testtree.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

const size_t Chunk = 4 * 1024 * 1024;  // the comparison's unit of reading

// A small deterministic generator, so that a seed replays the same trees everywhere.
struct Random {
    uint64_t State;
    uint32_t Next()
    {
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(State >> 33);
    }
    int Below(int n) { return (int)(Next() % (uint32_t)n); }
    bool Chance(int percent) { return Below(100) < percent; }
};

struct FileSpec {
    std::string Path;  // relative, backslashes
    std::string Content;
    bool ReadOnly = false;
    bool Hidden = false;
};

enum LinkKind { LinkHard, LinkSymbolicFile, LinkSymbolicFolderOut, LinkSymbolicFolderLoop };
struct LinkSpec {
    LinkKind Kind;
    std::string Path;    // in the target tree
    std::string Target;  // a source-relative file, or unused for folders
};

struct TreePair {
    std::vector<FileSpec> Source, Target;
    std::vector<std::string> TargetFolders;  // extra folders (empty chains), ending with '\'
    std::vector<LinkSpec> Links;
};

// ASCII letters folded, as pairing does; every other character stays as it is.
std::string Fold(const std::string& s)
{
    std::string f = s;
    for (char& c : f)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return f;
}

// The accented capitals the names below use and their small letters.
const char* const AccentPairs[][2] = {{"É", "é"}, {"Ö", "ö"}, {"Ε", "ε"}};

std::string Replaced(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// Names as a file system that folds every letter's case sees them (Windows, and Wine):
// two names equal so cannot stand in one folder, though pairing tells them apart.
std::string SystemFold(const std::string& s)
{
    std::string f = Fold(s);
    for (const auto& pair : AccentPairs) f = Replaced(f, pair[0], pair[1]);
    return f;
}

// The file name with its accented letters turned to the other case.
std::string AccentFlip(const std::string& s)
{
    std::string f = s;
    for (const auto& pair : AccentPairs) {
        if (f.find(pair[0]) != std::string::npos) f = Replaced(f, pair[0], pair[1]);
        else f = Replaced(f, pair[1], pair[0]);
    }
    return f;
}

std::string CaseVary(Random& r, const std::string& s)
{
    std::string v = s;
    for (char& c : v) {
        if (c >= 'a' && c <= 'z' && r.Chance(40)) c = (char)(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z' && r.Chance(40)) c = (char)(c - 'A' + 'a');
    }
    return v;
}

std::string ContentMake(Random& r, size_t size)
{
    std::string c(size, '\0');
    for (size_t i = 0; i < size; ++i) c[i] = (char)r.Next();
    return c;
}

size_t SizePick(Random& r, bool allowLarge)
{
    int k = r.Below(100);
    if (k < 15) return 0;
    if (k < 30) return 1 + r.Below(3);
    if (k < 97 || !allowLarge) return 1 + r.Below(5000);
    // Around the comparison chunk, so differences fall on both sides of its boundary.
    return Chunk - 1 + r.Below(3);
}

TreePair PairMake(Random& r, bool links)
{
    // Names outside code page 932 too: accented Latin, Hangul, Greek, an emoji beyond the
    // basic plane, and look-alikes that only a code-page conversion would merge.
    static const char* folders[] = {"", "a\\", "B\\", "a\\c\\", "B\\d d\\", "e.x\\", "Motörhead\\", "Ελληνικά\\"};
    static const char* names[] = {"x.txt", "Y.TXT", "z", "readme.md", "data.bin", "n1", "N2.dat", "w w.txt",
                                  "ア.txt", "ヂ.txt", "café.txt", "cafe.txt", "Éa.txt", "한글.txt", "emoji-😀.txt",
                                  "Ελληνικά.txt", "ソ表.txt"};
    const int folderCount = sizeof folders / sizeof folders[0];
    const int nameCount = sizeof names / sizeof names[0];
    TreePair pair;
    std::set<std::string> sourceFolded, targetFolded;
    bool largeUsed = false;
    int count = 3 + r.Below(14);
    for (int i = 0; i < count; ++i) {
        std::string path = std::string(folders[r.Below(folderCount)]) + names[r.Below(nameCount)];
        // One spelling per folded path and tree, so that the pairing is a bijection and
        // no two names of a tree fall into one on the file system.
        if (!sourceFolded.insert(SystemFold(path)).second) continue;
        FileSpec s;
        s.Path = path;
        bool large = !largeUsed && r.Chance(4);
        s.Content = ContentMake(r, large ? Chunk - 1 + r.Below(3) : SizePick(r, false));
        largeUsed = largeUsed || large;
        s.ReadOnly = r.Chance(10);
        s.Hidden = r.Chance(10);
        pair.Source.push_back(s);

        int fate = r.Below(100);
        if (fate < 20) continue;  // no counterpart in the target
        FileSpec t;
        t.Path = r.Chance(30) ? CaseVary(r, path) : path;
        // A counterpart in another folder of the same name under other case is still the same folder.
        t.Content = s.Content;
        if (fate >= 55 && fate < 75 && !t.Content.empty()) {
            size_t at = r.Chance(30) ? t.Content.size() - 1 : (size_t)r.Below((int)t.Content.size());
            if (t.Content.size() >= Chunk && r.Chance(50)) at = Chunk - 1 + r.Below(2);  // either side of a chunk's end
            if (at >= t.Content.size()) at = t.Content.size() - 1;
            t.Content[at] = (char)(t.Content[at] ^ (1 + r.Below(255)));
        } else if (fate >= 75 && fate < 85) {
            t.Content += "+";
        }
        t.ReadOnly = r.Chance(20);
        t.Hidden = r.Chance(10);
        // Folder names must agree in spelling between a file and its folder-mates, so
        // only the file name part is varied within one target folder.
        size_t cut = path.find_last_of('\\');
        if (cut != std::string::npos) t.Path = path.substr(0, cut + 1) + t.Path.substr(cut + 1);
        // An accented capital where the source has the small letter: another name.
        if (r.Chance(20)) {
            size_t at = cut == std::string::npos ? 0 : cut + 1;
            t.Path = t.Path.substr(0, at) + AccentFlip(t.Path.substr(at));
        }
        if (!targetFolded.insert(SystemFold(t.Path)).second) continue;
        pair.Target.push_back(t);
    }
    int extra = r.Below(5);
    for (int i = 0; i < extra; ++i) {
        FileSpec t;
        t.Path = std::string(folders[r.Below(folderCount)]) + "only" + std::to_string(i) + ".t";
        if (!targetFolded.insert(SystemFold(t.Path)).second) continue;
        t.Content = ContentMake(r, SizePick(r, false));
        pair.Target.push_back(t);
    }
    int chains = r.Below(3);
    for (int i = 0; i < chains; ++i) {
        std::string chain = std::string(folders[r.Below(folderCount)]) + "empty" + std::to_string(i) + "\\";
        if (r.Chance(50)) chain += "deeper\\";
        pair.TargetFolders.push_back(chain);
    }
    if (links) {
        // A hard link or a symbolic link in the target to a source file: an identical
        // "copy" that is the source itself and must survive.
        for (const FileSpec& s : pair.Source) {
            if (!r.Chance(15) || targetFolded.count(SystemFold(s.Path))) continue;
            targetFolded.insert(SystemFold(s.Path));
            pair.Links.push_back({r.Chance(50) ? LinkHard : LinkSymbolicFile, s.Path, s.Path});
        }
        if (r.Chance(30)) pair.Links.push_back({LinkSymbolicFolderOut, "out", ""});
        if (r.Chance(20)) pair.Links.push_back({LinkSymbolicFolderLoop, "a\\loop", ""});
    }
    return pair;
}

// The folders below a tree's root that the files and chains need, in creation order.
void TreeWrite(const std::string& root, const std::vector<FileSpec>& files, const std::vector<std::string>& folders)
{
    FolderMake(root);
    for (const std::string& f : folders) FolderMake(root + f);
    for (const FileSpec& f : files) {
        FileMake(root + f.Path, f.Content);
        uint32_t attributes = (f.ReadOnly ? AttrReadOnly : 0) | (f.Hidden ? AttrHidden : 0);
        if (attributes) FsAttributesSet((root + f.Path).c_str(), attributes);
    }
}

struct Entry {
    bool Folder;
    std::string Content;
    uint32_t ReadOnly;
};

// Every name below `folder`, relative, with folders ending in '\'; links are recorded
// as what they are and not followed.
void SnapshotTake(const std::string& folder, const std::string& relative, std::map<std::string, Entry>& out)
{
    FindRecord record;
    FsListing listing = FsListingStart((folder + relative + "*.*").c_str(), &record);
    if (!listing) return;
    do {
        std::string name = record.FileName;
        if (name == "." || name == "..") continue;
        std::string path = relative + name;
        if (record.Attributes & AttrDirectory) {
            if (record.Attributes & AttrReparsePoint) {
                out[path] = {false, "<link>", 0};
            } else {
                out[path + "\\"] = {true, "", record.Attributes & AttrReadOnly};
                SnapshotTake(folder, path + "\\", out);
            }
        } else {
            out[path] = {false, FileContent(folder + path), record.Attributes & AttrReadOnly};
        }
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
}

std::map<std::string, Entry> Snapshot(const std::string& folder)
{
    std::map<std::string, Entry> all;
    SnapshotTake(folder, "", all);
    return all;
}

// Where the two roots lie: side by side, or one inside the other in the folder
// InnerFolder of the outer one.
enum Nesting { NestingNone, NestingBackupInSource, NestingSourceInTarget };
const char* const InnerFolder = "nest\\";
const char* const NestingNames[] = {"side by side", "target inside the source", "source inside the target"};

// The snapshot of an outer tree without the inner one (when `nested`).
std::map<std::string, Entry> SnapshotOutside(const std::string& folder, bool nested)
{
    std::map<std::string, Entry> all = Snapshot(folder);
    if (!nested) return all;
    for (auto it = all.begin(); it != all.end();)
        it = it->first.compare(0, strlen(InnerFolder), InnerFolder) == 0 ? all.erase(it) : ++it;
    return all;
}

bool SameEntries(const std::map<std::string, Entry>& a, const std::map<std::string, Entry>& b)
{
    if (a.size() != b.size()) return false;
    for (const auto& [path, e] : a) {
        auto it = b.find(path);
        if (it == b.end() || it->second.Folder != e.Folder || it->second.Content != e.Content ||
            it->second.ReadOnly != e.ReadOnly)
            return false;
    }
    return true;
}

// Everything the run showed, in order: log, messages, traces, status, bars, titles;
// the run's folder of trees, which differs from run to run, written as <base>.
std::string EventsText(const std::string& base)
{
    std::string text;
    for (const DisplayEvent& e : DisplayEvents)
        text += std::to_string(e.Kind) + " " + std::to_string(e.Value) + " " + e.Text + "\n";
    for (size_t at; (at = text.find(base)) != std::string::npos;) text.replace(at, base.size(), "<base>");
    return text;
}

// The fixed seeds; under Wine, where a run is slower, the first of them.
const int FixedSeeds = 40;
#ifdef _WIN32
const int FixedSeedsRun = 12;
#else
const int FixedSeedsRun = FixedSeeds;
#endif

// The seeds of this run, in order; `fresh` is where the ones from the clock begin.
std::vector<uint64_t> SeedsPick(size_t* fresh)
{
    const char* cases = getenv("TP_PROPERTY_CASES");
    const char* seed = getenv("TP_PROPERTY_SEED");
    std::vector<uint64_t> seeds;
    if (seed) {
        int n = cases ? atoi(cases) : 1;
        uint64_t first = strtoull(seed, nullptr, 10);
        for (int i = 0; i < n; ++i) seeds.push_back(first + (uint64_t)i);
        *fresh = seeds.size();
        return seeds;
    }
    int n = cases ? atoi(cases) : FixedSeedsRun;
    for (int i = 0; i < n && i < FixedSeeds; ++i) seeds.push_back((uint64_t)i + 1);
    *fresh = seeds.size();
    // Far above the fixed seeds, and another stretch at every start.
    uint64_t clock = (uint64_t)time(nullptr) * 1000;
    for (int i = FixedSeeds; i < n; ++i) seeds.push_back(clock + (uint64_t)(i - FixedSeeds));
    return seeds;
}

const std::string OneFileText = "■Delete\n比較元と比較先が同じファイルを指しているため、削除しませんでした。\n\n";

// Runs that broke a rule, each with what it broke; the test stops after this many.
const size_t BrokenRunsKept = 10;

struct Property : ::testing::Test {
    void TearDown() override { Fs = FsSystem; }
};

}  // namespace

TEST_F(Property, RunsDeleteOnlyTrueDuplicatesAndTouchNothingElse)
{
#ifdef _WIN32
    const bool links = false;  // links are made from the Linux side only
#else
    const bool links = true;
#endif
    size_t fresh = 0;
    std::vector<uint64_t> seeds = SeedsPick(&fresh);
    int runs = 0, deleted = 0, kept = 0, sameFileMessages = 0;
    std::vector<std::string> brokenRuns;
    for (size_t c = 0; c < seeds.size() && brokenRuns.size() < BrokenRunsKept; ++c) {
        uint64_t seed = seeds[c];
        if (c >= fresh) {
            printf("property: fresh seed %llu\n", (unsigned long long)seed);
            fflush(stdout);
        }
        Random r{seed * 2654435761ull + 1};
        TreePair pair = PairMake(r, links);
        // Drawn from the seed alone, so that the trees of a seed stay what they were.
        Nesting nesting = seed % 2 == 0 ? NestingNone : seed % 4 == 1 ? NestingBackupInSource : NestingSourceInTarget;
        bool innerDotted = seed % 8 >= 4;
        // What a walk of the outer tree that entered the inner root would pair, delete or
        // remove: copies of every other inner file in a folder named like the inner root,
        // and an empty folder in an inner source.
        if (nesting != NestingNone) {
            std::vector<FileSpec>& innerFiles = nesting == NestingBackupInSource ? pair.Target : pair.Source;
            size_t count = innerFiles.size();
            for (size_t i = 0; i < count; i += 2) {
                FileSpec copy = innerFiles[i];
                copy.Path = InnerFolder + copy.Path;
                innerFiles.push_back(copy);
            }
        }
        std::vector<std::string> sourceFolders;
        if (nesting == NestingSourceInTarget) sourceFolders.push_back("hollow\\");
        // Each option set twice: alone, then with the pool, which must show and do
        // exactly what the run alone did.
        std::string aloneShown;
        std::map<std::string, Entry> aloneTarget;
        for (int run = 0; run < 16 && brokenRuns.size() < BrokenRunsKept; ++run) {
            int options = run / 2, pooled = run % 2;
            RunModeSet mode(pooled ? 4 : 0);
            TreeGuard tree;
            std::string source = tree.Base + "src\\", target = tree.Base + "dst\\", outside = tree.Base + "outside\\";
            if (nesting == NestingBackupInSource) target = source + InnerFolder;
            if (nesting == NestingSourceInTarget) source = target + InnerFolder;
            TreeWrite(source, pair.Source, sourceFolders);
            TreeWrite(target, pair.Target, pair.TargetFolders);
            FileMake(outside + "keep.txt", "outside");
            FolderMake(outside + "hollow\\inner\\");
#ifndef _WIN32
            for (const LinkSpec& l : pair.Links) {
                std::string at = HostPath(target + l.Path);
                FolderMake(target + l.Path.substr(0, l.Path.find_last_of('\\') + 1));
                int made = -1;
                if (l.Kind == LinkHard) made = link(HostPath(source + l.Target).c_str(), at.c_str());
                if (l.Kind == LinkSymbolicFile) made = symlink(HostPath(source + l.Target).c_str(), at.c_str());
                if (l.Kind == LinkSymbolicFolderOut) made = symlink(HostPath(outside).c_str(), at.c_str());
                if (l.Kind == LinkSymbolicFolderLoop) made = symlink(HostPath(target).c_str(), at.c_str());
                ASSERT_EQ(0, made) << at;
            }
#endif
            auto sourceBefore = SnapshotOutside(source, nesting == NestingBackupInSource);
            auto targetBefore = SnapshotOutside(target, nesting == NestingSourceInTarget);
            auto outsideBefore = Snapshot(outside);

            DoubleReset();
            CancelRequested = 0;
            RunRequest request = RunRequest();
            // The inner root under another spelling names the same folder.
            std::string inner = innerDotted ? ".\\" : "";
            snprintf(request.SourceRoot, sizeof request.SourceRoot, "%s%s", source.c_str(),
                     nesting == NestingSourceInTarget ? inner.c_str() : "");
            snprintf(request.TargetRoot, sizeof request.TargetRoot, "%s%s", target.c_str(),
                     nesting == NestingBackupInSource ? inner.c_str() : "");
            request.DeleteFiles = options & 1;
            request.SearchSubfolders = (options >> 1) & 1;
            request.DeleteEmptyFolders = (options >> 2) & 1;
            ASSERT_EQ(1, DeleteProcess(&request));
            ++runs;

            // What this run broke, one line per rule and path.
            std::vector<std::string> broken;
            auto Holds = [&](bool holds, std::string what) {
                if (holds) return;
                for (size_t at = 0; (at = what.find('\n', at)) != std::string::npos;) what.replace(at, 1, "\\n");
                broken.push_back(what);
            };
            auto sourceAfter = SnapshotOutside(source, nesting == NestingBackupInSource);
            auto targetAfter = SnapshotOutside(target, nesting == NestingSourceInTarget);
            auto outsideAfter = Snapshot(outside);
            Holds(SameEntries(sourceBefore, sourceAfter), "the source tree changed");
            Holds(SameEntries(outsideBefore, outsideAfter), "outside the roots changed");
            Holds(PathExists(target), "the target root was removed");

            // Source files by folded path, for the pairing.
            std::map<std::string, const Entry*> sourceByFold;
            for (const auto& [path, e] : sourceBefore)
                if (!e.Folder) sourceByFold[Fold(path)] = &e;
            std::set<std::string> linkedPaths;
            for (const LinkSpec& l : pair.Links) linkedPaths.insert(l.Path);

            // The identical pairs that the run must find, and what becomes of them.
            std::multiset<std::string> expectedLines, expectedMessages;
            auto inScope = [&](const std::string& path) {
                return request.SearchSubfolders || path.find('\\') == std::string::npos;
            };
            for (const auto& [path, e] : targetBefore) {
                if (e.Folder) continue;
                auto src = sourceByFold.find(Fold(path));
                bool identical = inScope(path) && e.Content != "<link>" && src != sourceByFold.end() &&
                                 src->second->Content == e.Content;
                bool sameFile = linkedPaths.count(path) > 0;
                bool mustGo = identical && !sameFile && request.DeleteFiles;
                if (targetAfter.find(path) == targetAfter.end()) {
                    ++deleted;
                    Holds(mustGo, "deleted without a duplicate: " + path);
                } else {
                    ++kept;
                    Holds(!mustGo, "a duplicate was kept: " + path);
                }
                if (identical) {
                    std::string tag = sameFile && request.DeleteFiles ? "例外" : request.DeleteFiles ? "削除" : "同一";
                    expectedLines.insert(tag + "：" + path);
                    if (sameFile && request.DeleteFiles) expectedMessages.insert(OneFileText + request.TargetRoot + path);
                }
            }
            // Log lines "%6d：tag：path": numbered from 1 on; exceptions keep the count.
            std::multiset<std::string> loggedLines;
            int lastNumber = 0;
            for (const std::string& line : DoubleTexts(ShowLog)) {
                size_t colon = line.find("：");
                if (line.size() < 7 || colon != 6 || line.find_first_not_of(" 0123456789") != 6) continue;
                int n = atoi(line.substr(0, 6).c_str());
                std::string rest = line.substr(colon + strlen("："));
                rest = rest.substr(0, rest.size() - 2);  // "\r\n"
                if (rest.rfind("例外：", 0) == 0) {
                    Holds(lastNumber == n, "an exception line does not keep the count: " + line);
                } else {
                    Holds(lastNumber + 1 == n, "a line out of turn: " + line);
                    lastNumber = n;
                }
                // The log names the source's spelling; compare folded.
                size_t second = rest.find("：");
                loggedLines.insert(rest.substr(0, second + strlen("：")) + Fold(rest.substr(second + strlen("："))));
            }
            std::multiset<std::string> expectedFolded;
            for (const std::string& l : expectedLines) {
                size_t second = l.find("：");
                expectedFolded.insert(l.substr(0, second + strlen("：")) + Fold(l.substr(second + strlen("："))));
            }
            for (const std::string& l : expectedFolded)
                Holds(loggedLines.count(l) == expectedFolded.count(l), "logged " + std::to_string(loggedLines.count(l)) +
                                                                         " times, expected " +
                                                                         std::to_string(expectedFolded.count(l)) + ": " + l);
            for (const std::string& l : loggedLines) Holds(expectedFolded.count(l) > 0, "logged, not expected: " + l);

            // Folders: one is gone only when the option was on and nothing that was in
            // it remains; with the option on, no empty subfolder is left. The stage runs
            // only when both searches found files.
            int sourceFiles = 0, targetFiles = 0;
            for (const auto& [path, e] : sourceBefore) sourceFiles += !e.Folder && inScope(path);
            for (const auto& [path, e] : targetBefore) targetFiles += !e.Folder && e.Content != "<link>" && inScope(path);
            bool folderStage = request.DeleteEmptyFolders && sourceFiles > 0 && targetFiles > 0;
            for (const auto& [path, e] : targetBefore) {
                if (!e.Folder) continue;
                bool gone = targetAfter.find(path) == targetAfter.end();
                bool holds = false;
                for (const auto& [p2, e2] : targetAfter)
                    if (p2.size() > path.size() && p2.compare(0, path.size(), path) == 0) holds = true;
                if (gone) {
                    Holds(folderStage && !holds, "folder removed: " + path);
                } else if (folderStage) {
                    Holds(holds, "empty folder left: " + path);
                }
            }

            // Messages: only a pair that is one file under two names has one.
            std::vector<std::string> messageList = DoubleTexts(ShowMessage);
            std::multiset<std::string> messages(messageList.begin(), messageList.end());
            sameFileMessages += (int)expectedMessages.size();
            for (const std::string& m : messages) Holds(expectedMessages.count(m) > 0, "message: " + m);
            for (const std::string& m : expectedMessages) Holds(messages.count(m) == 1, "no single message: " + m);

            std::string shown = EventsText(tree.Base);
            if (!pooled) {
                aloneShown = shown;
                aloneTarget = targetAfter;
            } else {
                Holds(aloneShown == shown, "the pool showed another run than the run alone");
                Holds(SameEntries(aloneTarget, targetAfter), "the pool left another target than the run alone");
            }

            if (!broken.empty()) {
                std::string run = "TP_PROPERTY_SEED=" + std::to_string(seed) + ", options " + std::to_string(options) +
                                  ", " + NestingNames[nesting] + (pooled ? ", with the pool" : ", alone") + ":";
                for (size_t i = 0; i < broken.size() && i < 5; ++i) run += "\n    " + broken[i];
                if (broken.size() > 5) run += "\n    and " + std::to_string(broken.size() - 5) + " more";
                brokenRuns.push_back(run);
            }
        }
    }
    printf("property: %d tree pairs (%d fresh), %d runs, %d target files deleted, %d kept, %d one-file messages, "
           "%d runs broke a rule\n",
           (int)seeds.size(), (int)(seeds.size() - fresh), runs, deleted, kept, sameFileMessages, (int)brokenRuns.size());
    std::string report;
    for (const std::string& b : brokenRuns) report += b + "\n";
    EXPECT_TRUE(brokenRuns.empty()) << "runs that broke a rule (replay one with its TP_PROPERTY_SEED):\n" << report;
}
