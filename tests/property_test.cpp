// Random tree pairs run with every combination of the three options, the two trees
// side by side or, for every other seed, one inside the other (a backup kept in the
// source tree, or the source kept in the target tree, its root spelled another way
// half of the time). Natively the trees hold links of every kind: symbolic links to
// files inside one tree and across the trees both ways, chains of them, dangling ones
// and ones whose file the run itself deletes first, hard links inside the target and
// across, folder links. Each option set runs alone, then with the pool.
//
// After each run: the numbered log lines and the messages are exactly those of the run
// alone, told in advance from the trees (pairs in list order, each link followed as it
// stands when its pair comes); nothing outside the target changed, the source byte for
// byte with every mode and link; a target name is gone only if it was a true duplicate
// of another file at its paired path and a file still holds its bytes; every target
// name that remains is what it was, so that no link was the way another file was
// deleted or changed; every removed folder lay below the target root and held nothing
// that remains; the root remains; the pool showed and left what the run alone did.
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
#include "testrandom.h"
#include "testtree.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const size_t Chunk = 4 * 1024 * 1024;  // the comparison's unit of reading

struct FileSpec {
    std::string Path;  // relative, backslashes
    std::string Content;
    bool ReadOnly = false;
    bool Hidden = false;
};

// The trees a link lies in or names.
enum TreeSide { SideSource, SideTarget, SideOutside };

enum LinkKind {
    LinkHard,                // in the target, to the source file of its own path
    LinkSymbolicFile,        // the same as a symbolic link
    LinkSymbolicFolderOut,   // the target's "out", to the folder outside the roots
    LinkSymbolicFolderLoop,  // the target's "a\loop", to the target root
    LinkSymbolic,            // at In:Path, naming To:Target, which may be missing or a link
    LinkHardTo,              // at In:Path, a second name of the file To:Target
};
struct LinkSpec {
    LinkKind Kind;
    std::string Path;    // in the target tree, or for the last two kinds in In
    std::string Target;  // a source-relative file, or unused for folders; for the last
                         // two kinds relative to To, empty for To's root
    TreeSide In = SideTarget;
    TreeSide To = SideSource;
    bool Relative = false;  // the link holds the name alone: it names a folder-mate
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

// Links of every kind, each in a small story of files of its own (names k<n>a, k<n>b,
// k<n>c in one folder, which no other file of the trees uses): links inside one tree,
// across the trees both ways, chains, dangling ones and ones that the run itself leaves
// dangling, hard links inside the target and across, folder links. Drawn after every
// other choice of a pair, so that a seed's other files and links stay what they were.
void StoriesAdd(Random& r, TreePair& pair, const std::string& folder)
{
    int stories = r.Below(7);
    for (int i = 0; i < stories; ++i) {
        std::string k = folder + "k" + std::to_string(i);
        std::string a = k + "a", b = k + "b", c = k + "c";
        std::string content = ContentMake(r, SizePick(r, false));
        std::string other = content;  // a twin that differs, in a byte or in length
        if (r.Chance(50) && !other.empty()) other.back() = (char)(other.back() ^ 1);
        else other += "+";
        bool readOnly = r.Chance(40);
        bool relative = r.Chance(50);
        // The link's name before or after the name of the file it names, in list order.
        bool linkFirst = r.Chance(50);
        std::string linkName = linkFirst ? a : b, fileName = linkFirst ? b : a;
        auto add = [](std::vector<FileSpec>& tree, const std::string& path, const std::string& bytes, bool ro) {
            FileSpec f;
            f.Path = path;
            f.Content = bytes;
            f.ReadOnly = ro;
            tree.push_back(f);
        };
        auto link = [&](LinkKind kind, TreeSide in, const std::string& path, TreeSide to, const std::string& target,
                        bool rel) {
            LinkSpec l{kind, path, target};
            l.In = in;
            l.To = to;
            l.Relative = rel;
            pair.Links.push_back(l);
        };
        switch (r.Below(10)) {
        case 0:  // a target link to a target file that is its own twin's copy, and may go first
            add(pair.Source, a, content, false);
            add(pair.Source, b, r.Chance(75) ? content : other, false);
            add(pair.Target, fileName, content, readOnly);
            link(LinkSymbolic, SideTarget, linkName, SideTarget, fileName, relative);
            break;
        case 1:  // a source link to a source file
            add(pair.Source, fileName, content, readOnly);
            link(LinkSymbolic, SideSource, linkName, SideSource, fileName, relative);
            add(pair.Target, linkName, r.Chance(75) ? content : other, false);
            if (r.Chance(50)) add(pair.Target, fileName, content, false);
            break;
        case 2:  // a target link to a source file of another path
            add(pair.Source, a, content, readOnly);
            add(pair.Source, b, r.Chance(75) ? content : other, false);
            link(LinkSymbolic, SideTarget, b, SideSource, a, false);
            break;
        case 3:  // a source link to a target file, which the run may delete first
            link(LinkSymbolic, SideSource, linkName, SideTarget, fileName, false);
            add(pair.Target, fileName, content, readOnly);
            add(pair.Target, linkName, r.Chance(75) ? content : other, false);
            if (r.Chance(75)) add(pair.Source, fileName, content, false);
            break;
        case 4:  // a chain: a target link to a target link to a source file
            add(pair.Source, a, content, readOnly);
            add(pair.Source, c, r.Chance(75) ? content : other, false);
            if (r.Chance(50)) add(pair.Source, b, content, false);
            link(LinkSymbolic, SideTarget, c, SideTarget, b, relative);
            link(LinkSymbolic, SideTarget, b, SideSource, a, false);
            break;
        case 5:  // a dangling target link, to a name in either tree
            add(pair.Source, a, r.Chance(50) ? "" : content, false);
            link(LinkSymbolic, SideTarget, a, r.Chance(50) ? SideTarget : SideSource, c, false);
            break;
        case 6:  // a dangling source link
            link(LinkSymbolic, SideSource, a, SideSource, c, relative);
            add(pair.Target, a, r.Chance(50) ? "" : content, false);
            break;
        case 7:  // two names of one target file
            add(pair.Target, a, content, readOnly);
            link(LinkHardTo, SideTarget, b, SideTarget, a, false);
            add(pair.Source, a, content, false);
            add(pair.Source, b, r.Chance(60) ? content : other, false);
            break;
        case 8:  // a target name of a source file of another path
            add(pair.Source, a, content, readOnly);
            add(pair.Source, b, r.Chance(75) ? content : other, false);
            link(LinkHardTo, SideTarget, b, SideSource, a, false);
            break;
        default:  // folder links: the target's to a source folder whose file would pair
                  // with it if the walk went in, the source's to the target root
            link(LinkSymbolic, SideTarget, k + "d", SideSource, k + "d", false);
            add(pair.Source, k + "d\\in.txt", content, false);
            link(LinkSymbolic, SideSource, k + "e", SideTarget, "", false);
            break;
        }
    }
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
        StoriesAdd(r, pair, folders[r.Below(folderCount)]);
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

enum EntryKind { EntryFile, EntryFolder, EntryLink };
struct Entry {
    EntryKind Kind;
    std::string Content;  // a file's bytes; a link's is what it names now, or "<none>"
    std::string LinkTo;   // what a link holds
    uint32_t Mode;        // natively the permission bits; under Win32 the read-only bit
};

// Every name below `folder`, relative, with folders ending in '\'; links are recorded
// as what they are and not followed.
// The host path of the run's tree, with its final slash; empty: none.
std::string SnapshotBase;

void SnapshotTake(const std::string& folder, const std::string& relative, std::map<std::string, Entry>& out)
{
    FindRecord record;
    FsListing listing = FsListingStart((folder + relative + "*.*").c_str(), &record);
    if (!listing) return;
    do {
        std::string name = record.FileName;
        if (name == "." || name == "..") continue;
        std::string path = relative + name;
        uint32_t mode = record.Attributes & AttrReadOnly;
#ifndef _WIN32
        std::string host = HostPath(folder + path);
        struct stat st;
        if (lstat(host.c_str(), &st) != 0) continue;
        mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            char to[PathSize * 4];
            ssize_t n = readlink(host.c_str(), to, sizeof to);
            struct stat named;
            bool file = stat(host.c_str(), &named) == 0 && S_ISREG(named.st_mode);
            // The run's tree lies in a folder of its own, whose name differs from run to
            // run (and between test programs that share the folder): a link into it is
            // recorded relative to it.
            std::string text(to, n > 0 ? (size_t)n : 0);
            if (!SnapshotBase.empty() && text.compare(0, SnapshotBase.size(), SnapshotBase) == 0)
                text = "<base>/" + text.substr(SnapshotBase.size());
            out[path] = {EntryLink, file ? FileContent(folder + path) : "<none>", text, 0};
            continue;
        }
#endif
        if (record.Attributes & AttrDirectory) {
            if (record.Attributes & AttrReparsePoint) {
                out[path] = {EntryLink, "<none>", "", 0};
            } else {
                out[path + "\\"] = {EntryFolder, "", "", mode};
                SnapshotTake(folder, path + "\\", out);
            }
        } else {
            out[path] = {EntryFile, FileContent(folder + path), "", mode};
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

// Whether an entry is what it was: the same kind, mode and link, and a file the same
// bytes. What a link names may change with the file it names.
bool SameEntry(const Entry& a, const Entry& b)
{
    return a.Kind == b.Kind && a.Mode == b.Mode && a.LinkTo == b.LinkTo && (a.Kind != EntryFile || a.Content == b.Content);
}

// The trees as the file system holds them, every name with what it is and every file
// by its identity, from which the run alone can be told in advance.
struct ModelName {
    EntryKind Kind;
    std::string To;    // a link's: the host path it names
    std::string File;  // a file's identity
};
struct Model {
    std::map<std::string, ModelName> Names;       // by host path
    std::map<std::string, std::string> Contents;  // by identity

    // The identity that a path reaches through its links, "" when it reaches no file.
    std::string FileOf(std::string host) const
    {
        for (int step = 0; step < 40; ++step) {
            auto it = Names.find(host);
            if (it == Names.end() || it->second.Kind == EntryFolder) return "";
            if (it->second.Kind == EntryFile) return it->second.File;
            host = it->second.To;
        }
        return "";
    }
};

void ModelTake(Model& m, const std::string& folder)
{
    FindRecord record;
    FsListing listing = FsListingStart((folder + "*.*").c_str(), &record);
    if (!listing) return;
    do {
        std::string name = record.FileName;
        if (name == "." || name == "..") continue;
        std::string path = folder + name, host = HostPath(path);
        std::string identity = host;
#ifndef _WIN32
        struct stat st;
        if (lstat(host.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char to[PathSize * 4];
            ssize_t n = readlink(host.c_str(), to, sizeof to);
            std::string named(to, n > 0 ? (size_t)n : 0);
            if (named.empty() || named[0] != '/') named = HostPath(folder) + named;
            m.Names[host] = {EntryLink, named, ""};
            continue;
        }
        identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
#endif
        if (record.Attributes & AttrDirectory) {
            m.Names[host] = {EntryFolder, "", ""};
            ModelTake(m, path + "\\");
        } else {
            m.Names[host] = {EntryFile, "", identity};
            m.Contents[identity] = FileContent(path);
        }
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
}

// One entry of a search's list.
struct Listed {
    std::string Path;
    uint64_t Size;
};

// A search's list in the walk's order: a folder's files in listing order, then each
// subfolder's, links to folders and the folder `leftOut` aside.
void ListTake(const std::string& root, const std::string& relative, bool recurse, const std::string& leftOut,
              std::vector<Listed>& out)
{
    FindRecord record;
    FsListing listing = FsListingStart((root + relative + "*.*").c_str(), &record);
    if (!listing) return;
    std::vector<std::string> folders;
    do {
        std::string name = record.FileName;
        if (!(record.Attributes & AttrDirectory)) {
            out.push_back({relative + name, ((uint64_t)record.SizeHigh << 32) | record.SizeLow});
        } else if (name != "." && name != ".." && !(record.Attributes & AttrReparsePoint) &&
                   relative + name + "\\" != leftOut) {
            folders.push_back(relative + name + "\\");
        }
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
    if (recurse)
        for (const std::string& f : folders) ListTake(root, f, recurse, leftOut, out);
}

const std::string OneFileText = "■Delete\n比較元と比較先が同じファイルを指しているため、削除しませんでした。\n\n";
const std::string CompareText = "■FileCompare\nファイルの比較処理で不具合が発生しました。\n\n";

// What the run alone must show and delete: its numbered log lines and its messages in
// order, the target paths it deletes. The pairs are taken in list order over the trees
// as the run leaves them, so that a link whose file an earlier pair deleted is found
// dangling.
struct Foretold {
    std::vector<std::string> Lines, Messages;
    std::set<std::string> Deleted;
    int SourceListed = 0, TargetListed = 0;
};

Foretold Foretell(Model m, const std::string& source, const std::string& target, const std::string& sourceLeftOut,
                  const std::string& targetLeftOut, const RunRequest& request)
{
    Foretold f;
    std::vector<Listed> sources, targets;
    ListTake(source, "", request.SearchSubfolders, sourceLeftOut, sources);
    ListTake(target, "", request.SearchSubfolders, targetLeftOut, targets);
    f.SourceListed = (int)sources.size();
    f.TargetListed = (int)targets.size();
    if (sources.empty() || targets.empty()) return f;
    std::vector<bool> paired(targets.size());
    int count = 0;
    auto line = [&](const char* tag, const std::string& path) {
        char number[16];
        snprintf(number, sizeof number, "%6d", count);
        f.Lines.push_back(std::string(number) + "：" + tag + "：" + path + "\r\n");
    };
    for (const Listed& s : sources) {
        size_t t = 0;
        while (t < targets.size() && (paired[t] || Fold(targets[t].Path) != Fold(s.Path))) ++t;
        if (t == targets.size()) continue;
        paired[t] = true;
        if (s.Size != targets[t].Size) continue;
        std::string sourceFile = m.FileOf(HostPath(source + s.Path));
        std::string targetFile = m.FileOf(HostPath(target + targets[t].Path));
        std::string targetShown = request.TargetRoot + targets[t].Path;
        if (sourceFile.empty() || targetFile.empty()) {
            f.Messages.push_back(CompareText + (sourceFile.empty() ? request.SourceRoot + s.Path : targetShown));
            line("例外", s.Path);
        } else if (m.Contents[sourceFile] != m.Contents[targetFile]) {
        } else if (!request.DeleteFiles) {
            ++count;
            line("同一", s.Path);
        } else if (sourceFile == targetFile) {
            f.Messages.push_back(OneFileText + targetShown);
            line("例外", s.Path);
        } else {
            m.Names.erase(HostPath(target + targets[t].Path));
            f.Deleted.insert(targets[t].Path);
            ++count;
            line("削除", s.Path);
        }
    }
    return f;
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

std::string Shown(const Entry* e)
{
    if (!e) return "nothing";
    const char* kinds[] = {"file", "folder", "link"};
    char mode[16];
    snprintf(mode, sizeof mode, "%o", e->Mode);
    return std::string(kinds[e->Kind]) + " " + mode + (e->Kind == EntryLink ? " to " + e->LinkTo : "") +
           (e->Kind == EntryFile ? " of " + std::to_string(e->Content.size()) + " bytes" : "");
}

// The paths at which two snapshots differ, each with what it was and became.
std::vector<std::string> Differences(const std::map<std::string, Entry>& before, const std::map<std::string, Entry>& after)
{
    std::vector<std::string> differ;
    for (const auto& [path, e] : before) {
        auto it = after.find(path);
        if (it == after.end() || !SameEntry(e, it->second))
            differ.push_back(path + ": " + Shown(&e) + ", now " + Shown(it == after.end() ? nullptr : &it->second));
    }
    for (const auto& [path, e] : after)
        if (!before.count(path)) differ.push_back(path + ": nothing, now " + Shown(&e));
    return differ;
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
            SnapshotBase = HostPath(tree.Base);
            if (nesting == NestingBackupInSource) target = source + InnerFolder;
            if (nesting == NestingSourceInTarget) source = target + InnerFolder;
            TreeWrite(source, pair.Source, sourceFolders);
            TreeWrite(target, pair.Target, pair.TargetFolders);
            FileMake(outside + "keep.txt", "outside");
            FolderMake(outside + "hollow\\inner\\");
#ifndef _WIN32
            for (const LinkSpec& l : pair.Links) {
                const std::string& in = l.Kind < LinkSymbolic || l.In == SideTarget ? target : source;
                const std::string& to = l.To == SideSource ? source : l.To == SideTarget ? target : outside;
                std::string at = HostPath(in + l.Path);
                FolderMake(in + l.Path.substr(0, l.Path.find_last_of('\\') + 1));
                std::string named = HostPath(to + l.Target);
                if (l.Relative) named = named.substr(named.find_last_of('/') + 1);
                int made = -1;
                if (l.Kind == LinkHard) made = link(HostPath(source + l.Target).c_str(), at.c_str());
                if (l.Kind == LinkSymbolicFile) made = symlink(HostPath(source + l.Target).c_str(), at.c_str());
                if (l.Kind == LinkSymbolicFolderOut) made = symlink(HostPath(outside).c_str(), at.c_str());
                if (l.Kind == LinkSymbolicFolderLoop) made = symlink(HostPath(target).c_str(), at.c_str());
                if (l.Kind == LinkSymbolic) made = symlink(named.c_str(), at.c_str());
                if (l.Kind == LinkHardTo) made = link(named.c_str(), at.c_str());
                ASSERT_EQ(0, made) << at << " -> " << named;
            }
#endif
            Model model;
            ModelTake(model, tree.Base);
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
            // What the run alone must show and do, from the trees before it.
            Foretold told = Foretell(model, source, target, nesting == NestingBackupInSource ? InnerFolder : "",
                                     nesting == NestingSourceInTarget ? InnerFolder : "", request);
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
            for (const std::string& d : Differences(sourceBefore, sourceAfter)) Holds(false, "the source changed: " + d);
            for (const std::string& d : Differences(outsideBefore, outsideAfter)) Holds(false, "outside the roots changed: " + d);
            Holds(PathExists(target), "the target root was removed");

            std::vector<std::string> lines;
            for (const std::string& line : DoubleTexts(ShowLog)) {
                size_t colon = line.find("：");
                if (line.size() >= 7 && colon == 6 && line.find_first_not_of(" 0123456789") == 6) lines.push_back(line);
            }
            for (size_t i = 0; i < lines.size() || i < told.Lines.size(); ++i)
                if (i >= lines.size() || i >= told.Lines.size() || lines[i] != told.Lines[i])
                    Holds(false, "log line " + std::to_string(i + 1) + ": " + (i < lines.size() ? lines[i] : "none") +
                                     ", the run alone: " + (i < told.Lines.size() ? told.Lines[i] : "none"));
            std::vector<std::string> messages = DoubleTexts(ShowMessage);
            for (size_t i = 0; i < messages.size() || i < told.Messages.size(); ++i)
                if (i >= messages.size() || i >= told.Messages.size() || messages[i] != told.Messages[i])
                    Holds(false, "message " + std::to_string(i + 1) + ": " + (i < messages.size() ? messages[i] : "none") +
                                     ", the run alone: " + (i < told.Messages.size() ? told.Messages[i] : "none"));
            for (const std::string& m : told.Messages) sameFileMessages += m.compare(0, OneFileText.size(), OneFileText) == 0;

            // Whatever the trees: a target name is gone only if it was a true duplicate of
            // another file at its paired path, and a file still holds its bytes; every
            // name left in the target is what it was, so that no link was the way another
            // file was deleted or changed.
            std::map<std::string, std::string> sourceByFold;
            for (const auto& [path, e] : sourceBefore)
                if (e.Kind != EntryFolder) sourceByFold[Fold(path)] = path;
            std::set<std::string> remaining;
            for (const auto* after : {&sourceAfter, &targetAfter, &outsideAfter})
                for (const auto& [path, e] : *after)
                    if (e.Kind != EntryFolder && e.Content != "<none>") remaining.insert(e.Content);
            for (const auto& [path, e] : targetBefore) {
                if (e.Kind == EntryFolder) continue;
                auto after = targetAfter.find(path);
                if (after != targetAfter.end()) {
                    ++kept;
                    Holds(SameEntry(e, after->second), "changed: " + path + ": " + Shown(&e) + ", now " + Shown(&after->second));
                    Holds(!told.Deleted.count(path), "a duplicate was kept: " + path);
                    continue;
                }
                ++deleted;
                auto twin = sourceByFold.find(Fold(path));
                bool duplicate = twin != sourceByFold.end() && e.Content != "<none>" &&
                                 sourceBefore.at(twin->second).Content == e.Content &&
                                 model.FileOf(HostPath(source + twin->second)) != model.FileOf(HostPath(target + path));
                Holds(duplicate && remaining.count(e.Content), "deleted without a duplicate: " + path);
                Holds(told.Deleted.count(path) > 0, "deleted, not by the run alone: " + path);
            }

            // Folders: one is gone only when the option was on and nothing that was in
            // it remains; with the option on, no empty subfolder is left. The stage runs
            // only when both searches found files.
            bool folderStage = request.DeleteEmptyFolders && told.SourceListed > 0 && told.TargetListed > 0;
            for (const auto& [path, e] : targetBefore) {
                if (e.Kind != EntryFolder) continue;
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

            std::string shown = EventsText(tree.Base);
            if (!pooled) {
                aloneShown = shown;
                aloneTarget = targetAfter;
            } else {
                Holds(aloneShown == shown, "the pool showed another run than the run alone");
                std::vector<std::string> differ = Differences(aloneTarget, targetAfter);
                Holds(differ.empty(), "the pool left another target than the run alone" +
                                          (differ.empty() ? std::string() : ": " + differ[0]));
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
