// Fuzzing of the engine's path handling. The input builds a source tree below C:\src,
// a target tree below C:\dst and a tree outside both below C:\other in the in-memory
// file system, out of raw name bytes: characters outside code page 932 (accented
// capitals and small letters, Hangul, an emoji beyond the basic plane), unpaired
// surrogates, names up to 255 units and chains deep enough to pass the long-path limit
// of the walks. It picks the two roots, either in its own tree or one inside the
// other's (a target root in the source tree, a source root in the target tree), and
// how they are spelled (case, separators, "." and ".." segments, no or a doubled final
// backslash, lengths around 259 bytes, the source folder itself under another
// spelling, raw bytes) and the three options, then runs DeleteProcess over them twice:
// alone, then on the same trees with the run's worker pool, which must show exactly
// the same (every log text, message, status, bar and title in the same order) and
// leave exactly the same trees.
//
// The trees hold symbolic links too, in any tree to any node of any tree or to nothing:
// links inside one tree and across them, chains, folder links, dangling ones, and ones
// whose file the run deletes before their own pair comes.
//
// Checked after every run: nothing below the source root changed (but for a target
// tree inside it, which the run cleans as a tree apart), the attributes of a file that
// a target link names included; the target root remains; below it, every file or link
// that is gone led, before the run, to the bytes of another file that a name at a
// relative path equal under NameCompare in the source (outside the target tree) led
// to, and a file still holds those bytes; every folder that is gone was emptied first,
// and nothing else changed; nothing outside the target root changed at all, nothing
// was made, nothing was left open. Every name and root string is also checked with
// NameCompare (equal strings give 0, the sign flips with the order, ASCII case does not
// count and the case of other letters does, the file system's own name equality
// agrees) and with PathBackslashEnds.
//
// Input: a sequence of operations, each a byte whose low three bits say what it does
// and whose next two bits name the tree (source, target, outside; for a root, 1 picks
// it in the other root's tree; for a folder, 3 makes a link instead), followed by its
// arguments; a name is a byte (bits 0-4: literal length, bit 5: padding follows as a
// count and a byte, bit 6: padding after the literal) and its bytes. A link takes a
// byte whose bits 0-1 name its tree, a folder of it, its name, a byte whose bits 0-1
// name the tree of what it names (3: a name that nothing has) and a byte that picks
// the node.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../feedback/feedback.h"
#include "../../engine/names.h"
#include "../../engine/pool.h"
#include "../../engine/run.h"
#include "../../platform/utf.h"
#include "../display_double.h"
#include "fuzzcheck.h"
#include "memfs.h"

enum TreeKind { TreeSource, TreeTarget, TreeOutside, TreeCount };

struct Input {
    const uint8_t* Data;
    size_t Size;
    size_t At;
};

struct World {
    std::vector<int> Nodes[TreeCount];    // every node made in a tree, its base first
    std::vector<int> Folders[TreeCount];
    int SourceNode, TargetNode;           // the folders the roots were spelled from
    unsigned SourceSpelling, TargetSpelling, PadByte;
    std::string SourceRaw, TargetRaw;     // roots given as raw bytes, when not empty
    int Options;
    int Alias;                            // the target root spells the source folder
    int CancelAt;                         // Cancel after this many log texts; 0: never
    std::vector<std::string> Strings;
};

static unsigned ByteTake(Input* in) { return in->At < in->Size ? in->Data[in->At++] : 0u; }

static std::string BytesTake(Input* in, size_t n)
{
    size_t k = in->Size - in->At < n ? in->Size - in->At : n;
    std::string bytes((const char*)in->Data + in->At, k);
    in->At += k;
    return bytes;
}

// What a byte that is no UTF-8 of its own stands for in a name: characters outside code
// page 932 and an unpaired surrogate, besides a few others.
static const char* const NameCharacters[] = {"é", "É", "ö", "Ö", "한", "😀", "表", "ソ", "\xED\xA0\x80", "\xED\xBF\xBF", "_"};

// Turns raw bytes into a name Windows can hold: the valid UTF-8 characters stay, and
// every other byte becomes one of NameCharacters, as do the characters no name holds.
static std::string NameMend(const std::string& raw)
{
    std::string name;
    for (size_t i = 0; i < raw.size();) {
        unsigned char c = (unsigned char)raw[i];
        size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        std::string one = raw.substr(i, n ? n : 1);
        if (!n || one.size() < n || Utf16LengthGet(one.c_str()) != (n == 4 ? 2 : 1) || c < 0x20 || strchr("<>:\"/\\|?*", c)) {
            name += NameCharacters[c % (sizeof NameCharacters / sizeof NameCharacters[0])];
            i += 1;
        } else {
            name += one;
            i += n;
        }
    }
    if (name.empty()) name = "_";
    if (name.back() == '.' || name.back() == ' ') name.back() = '_';
    // At most 255 UTF-16 units: whole characters from the front.
    std::string kept;
    size_t units = 0;
    for (size_t i = 0; i < name.size();) {
        unsigned char c = (unsigned char)name[i];
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        size_t u = n == 4 ? 2 : 1;
        if (units + u > 255) break;
        kept += name.substr(i, n);
        units += u;
        i += n;
    }
    if (kept.back() == '.' || kept.back() == ' ') kept.back() = '_';
    Check(MemFsNameValid(kept));
    return kept;
}

static std::string NameTake(Input* in)
{
    unsigned head = ByteTake(in);
    std::string name = BytesTake(in, head & 0x1F);
    if (head & 0x20) {
        size_t count = ByteTake(in);
        std::string pad(count, (char)ByteTake(in));
        name = (head & 0x40) ? name + pad : pad + name;
    }
    return NameMend(name);
}

// Flips the case of the ASCII letters with `ascii`, and with `accented` that of é and
// ö, which a file system may fold but pairing must not.
static std::string CaseFlip(const std::string& s, int ascii, int accented)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (ascii && c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        else if (ascii && c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if (accented && (unsigned char)c == 0xC3 && i + 1 < s.size()) {
            unsigned char d = (unsigned char)s[i + 1];
            if (d == 0xA9 || d == 0xB6) d = (unsigned char)(d - 0x20);
            else if (d == 0x89 || d == 0x96) d = (unsigned char)(d + 0x20);
            out += c;
            out += (char)d;
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

static int NodeAdd(World* w, int tree, int parent, const std::string& name, int folder, const std::string& content,
                   uint32_t attributes)
{
    int id = MemFsChildAdd(parent, name, folder, content, attributes);
    if (id < 0) return -1;
    w->Nodes[tree].push_back(id);
    if (folder) w->Folders[tree].push_back(id);
    w->Strings.push_back(name);
    return id;
}

static int FolderPick(World* w, int tree, Input* in) { return w->Folders[tree][ByteTake(in) % w->Folders[tree].size()]; }

// A symbolic link in a folder of one tree to any node of any tree (a file, a folder, a
// tree's base or another link, for chains), or to a name that nothing has.
static void LinkMake(World* w, Input* in)
{
    int tree = (int)(ByteTake(in) & 3) % TreeCount;
    int parent = FolderPick(w, tree, in);
    std::string name = NameTake(in);
    unsigned what = ByteTake(in);
    int named = (int)(what & 3);
    unsigned index = ByteTake(in);
    std::string to;
    if (named < TreeCount) {
        to = MemFsPath(w->Nodes[named][index % w->Nodes[named].size()]);
    } else {
        to = MemFsPath(w->Folders[tree][index % w->Folders[tree].size()]) + "\\" + name + "~none";
    }
    int id = MemFsLinkAdd(parent, name, to);
    if (id < 0) return;
    w->Nodes[tree].push_back(id);
    w->Strings.push_back(name);
}

// Copies a source entry, with the folders above it, to the same relative path in the
// target or the outside tree: names as they are or with their case changed, content
// equal or changed.
static void Mirror(World* w, Input* in)
{
    int from = w->Nodes[TreeSource][ByteTake(in) % w->Nodes[TreeSource].size()];
    unsigned flags = ByteTake(in);
    unsigned offset = ByteTake(in);
    int tree = (flags & 0x20) ? TreeOutside : TreeTarget;
    std::vector<int> chain;
    for (int id = from; id != w->Nodes[TreeSource][0]; id = MemNodes[id].Parent) chain.insert(chain.begin(), id);
    int at = w->Nodes[tree][0];
    for (size_t i = 0; i < chain.size(); ++i) {
        const MemNode& node = MemNodes[chain[i]];
        int last = i + 1 == chain.size();
        std::string name = node.Name;
        switch (flags & 3) {
        case 1: name = CaseFlip(name, 1, 0); break;
        case 2: if (last) name = CaseFlip(name, 1, 0); break;
        case 3: name = CaseFlip(name, 0, 1); break;
        }
        int next = MemFsChildFind(at, name);
        if (next < 0) {
            std::string content = node.Content;
            switch ((flags >> 2) & 3) {
            case 1: if (!content.empty()) content[offset % content.size()] ^= (char)(1 + (offset >> 5)); break;
            case 2: content += (char)offset; break;
            case 3: content.clear(); break;
            }
            uint32_t attributes = node.Attributes | ((flags & 0x10) ? AttrReadOnly : 0);
            next = NodeAdd(w, tree, at, name, node.Folder, content, attributes);
        }
        if (next < 0 || !MemNodes[next].Folder) return;
        at = next;
    }
}

// A root spelled from the names of a node's folders below C:\.
static std::string RootSpell(int node, unsigned spelling, unsigned padByte)
{
    std::vector<std::string> names;
    for (int id = node; MemNodes[id].Parent >= 0; id = MemNodes[id].Parent) names.insert(names.begin(), MemNodes[id].Name);
    const char* separator = (spelling & 0x08) ? "/" : "\\";
    std::string root = (spelling & 0x40) ? "c:\\" : "C:\\";
    if (spelling & 0x10) root += std::string("x") + separator + ".." + separator;
    for (size_t i = 0; i < names.size(); ++i) {
        root += CaseFlip(names[i], (spelling & 0x04) != 0, (spelling & 0x80) != 0);
        if (i + 1 < names.size()) root += separator;
    }
    static const char* const ends[] = {"\\", "", "\\\\", "\\.\\"};
    root += ends[spelling & 3];
    if (spelling & 0x20) {
        // Lengths around the limit, the folder named all the same.
        size_t want = 250 + padByte % 16;
        while (root.size() + 2 <= want) root.insert(3, ".\\");
        if (root.size() < want) root.insert(3, "\\");
    }
    return root;
}

static void WorldMake(World* w, Input* in)
{
    MemFsReset();
    w->Strings.clear();
    int c = MemFsDriveRoot('C');
    static const char* const bases[TreeCount] = {"src", "dst", "other"};
    for (int t = 0; t < TreeCount; ++t) {
        w->Nodes[t].clear();
        w->Folders[t].clear();
        NodeAdd(w, t, c, bases[t], 1, "", 0);
    }
    w->SourceNode = w->Nodes[TreeSource][0];
    w->TargetNode = w->Nodes[TreeTarget][0];
    w->SourceSpelling = w->TargetSpelling = w->PadByte = 0;
    w->SourceRaw.clear();
    w->TargetRaw.clear();
    w->Options = 7;
    w->Alias = 0;
    w->CancelAt = 0;

    while (in->At < in->Size) {
        unsigned op = ByteTake(in);
        int tree = (int)((op >> 3) & 3) % TreeCount;
        switch (op & 7) {
        case 0: {
            // The fourth tree number, which stands for the source elsewhere, makes a link.
            if (((op >> 3) & 3) == 3) {
                LinkMake(w, in);
                break;
            }
            int parent = FolderPick(w, tree, in);
            NodeAdd(w, tree, parent, NameTake(in), 1, "", 0);
            break;
        }
        case 1: {
            int parent = FolderPick(w, tree, in);
            std::string name = NameTake(in);
            uint32_t attributes = ByteTake(in) & (AttrReadOnly | AttrHidden | AttrSystem | AttrArchive);
            std::string content = BytesTake(in, ByteTake(in) & 0x3F);
            NodeAdd(w, tree, parent, name, 0, content, attributes);
            break;
        }
        case 2:
            Mirror(w, in);
            break;
        case 3: {
            int at = FolderPick(w, tree, in);
            unsigned count = 1 + ByteTake(in) % 40;
            std::string name = NameTake(in);
            for (unsigned k = 0; k < count && at >= 0; ++k) at = NodeAdd(w, tree, at, name, 1, "", 0);
            break;
        }
        case 4:
        case 5: {
            int target = (op & 7) == 5;
            int cross = ((op >> 3) & 3) == 1;
            int t = target != cross ? TreeTarget : TreeSource;
            int node = w->Nodes[t][ByteTake(in) % w->Nodes[t].size()];
            unsigned spelling = ByteTake(in);
            w->PadByte = ByteTake(in);
            (target ? w->TargetNode : w->SourceNode) = node;
            (target ? w->TargetSpelling : w->SourceSpelling) = spelling;
            (target ? w->TargetRaw : w->SourceRaw).clear();
            break;
        }
        case 6: {
            unsigned options = ByteTake(in);
            w->Options = (int)(options & 7);
            w->Alias = (options >> 3) & 1;
            w->CancelAt = (int)(options >> 4);
            break;
        }
        case 7: {
            int target = (op >> 3) & 1;
            std::string raw = BytesTake(in, ByteTake(in));
            raw = raw.substr(0, strlen(raw.c_str()));
            (target ? w->TargetRaw : w->SourceRaw) = target ? "C:\\dst\\" + raw : "C:\\src\\" + raw;
            break;
        }
        }
    }
}

// With TP_FUZZ_TRACE set, a run shows its tree, roots, log and messages: for looking
// at one input (fuzz_paths FILE).
static int TraceOn(void)
{
    static int on = getenv("TP_FUZZ_TRACE") != nullptr;
    return on;
}

static std::string Printable(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        char hex[8];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += (char)c;
        } else {
            snprintf(hex, sizeof hex, c == '\\' ? "\\" : "<%02X>", c);
            out += hex;
        }
    }
    return out;
}

static void TreeTrace(const char* title)
{
    fprintf(stderr, "-- %s\n", title);
    for (size_t id = 0; id < MemNodes.size(); ++id) {
        const MemNode& n = MemNodes[id];
        if (!n.Alive) continue;
        fprintf(stderr, "  %3zu %s%s attr=%x size=%zu%s%s\n", id, Printable(MemFsPath((int)id)).c_str(),
                n.Folder ? "\\" : "", n.Attributes, n.Content.size(), n.Link ? " -> " : "", Printable(n.LinkTo).c_str());
    }
}

static std::string RelativePath(int node, int root)
{
    std::string path;
    for (int id = node; id != root; id = MemNodes[id].Parent) path = path.empty() ? MemNodes[id].Name : MemNodes[id].Name + "\\" + path;
    return path;
}

static int Sign(int v) { return (v > 0) - (v < 0); }

// Whether the last byte is a backslash: in UTF-8 no other character holds one.
static int BackslashEndsReference(const std::string& s) { return !s.empty() && s.back() == '\\'; }

static void StringsCheck(const std::vector<std::string>& strings)
{
    for (size_t i = 0; i < strings.size(); ++i) {
        const std::string& s = strings[i];
        const std::string& t = strings[(i + 1) % strings.size()];
        Check(PathBackslashEnds(s.c_str()) == BackslashEndsReference(s));
        Check(NameCompare(s.c_str(), s.c_str()) == 0);
        Check(NameCompare(s.c_str(), CaseFlip(s, 1, 0).c_str()) == 0);
        Check(Sign(NameCompare(s.c_str(), t.c_str())) == -Sign(NameCompare(t.c_str(), s.c_str())));
        Check((NameCompare(s.c_str(), t.c_str()) == 0) == MemFsNameEqual(s, t));
        std::string accented = CaseFlip(s, 0, 1);
        Check((NameCompare(s.c_str(), accented.c_str()) == 0) == (accented == s));
    }
}

// Whether a node of the source tree but outside the subtree `apart` (-1: none) lay,
// before the run, at a relative path equal to `path` and led to a file other than
// `file` that held `content`: a twin of the target's file. `named` holds for each node
// what it led to before the run (itself for a file, a link's file, -1 for nowhere).
static int SourceTwinWas(const std::vector<MemNode>& before, const std::vector<int>& named, int sourceRoot, int apart,
                         const std::string& path, int file, const std::string& content)
{
    if (sourceRoot < 0) return 0;
    for (size_t id = 0; id < before.size(); ++id) {
        const MemNode& n = before[id];
        if (!n.Alive || n.Folder || !MemFsWithin((int)id, sourceRoot)) continue;
        if (apart >= 0 && MemFsWithin((int)id, apart)) continue;
        int twin = named[id];
        if (twin < 0 || twin == file || before[twin].Folder) continue;
        if (before[twin].Content == content && NameCompare(RelativePath((int)id, sourceRoot).c_str(), path.c_str()) == 0)
            return 1;
    }
    return 0;
}

// Whether a live file holds `content`.
static int ContentKept(const std::string& content)
{
    for (const MemNode& n : MemNodes)
        if (n.Alive && !n.Folder && !n.Link && n.Content == content) return 1;
    return 0;
}

// Everything a run showed, in order.
static std::string EventsText(void)
{
    std::string text;
    for (const DisplayEvent& e : DisplayEvents)
        text += std::to_string(e.Kind) + " " + std::to_string(e.Value) + " " + e.Text + "\n";
    return text;
}

static void RunCheck(const std::vector<MemNode>& before, const std::vector<int>& named, int sourceRoot, int targetRoot)
{
    Check(MemNodes.size() == before.size());
    // A target tree inside the source tree is a tree apart: the source is the rest.
    int targetApart = sourceRoot >= 0 && targetRoot >= 0 && targetRoot != sourceRoot &&
                      MemFsWithin(targetRoot, sourceRoot) ? targetRoot : -1;
    for (size_t i = 0; i < before.size(); ++i) {
        const MemNode& b = before[i];
        const MemNode& a = MemNodes[i];
        int id = (int)i;
        if (!b.Alive) {
            Check(!a.Alive);
            continue;
        }
        int inSource = sourceRoot >= 0 && MemFsWithin(id, sourceRoot) && !(targetApart >= 0 && MemFsWithin(id, targetApart));
        int inTarget = targetRoot >= 0 && MemFsWithin(id, targetRoot);
        if (inSource || !inTarget) {
            Check(MemNodeSame(b, a));
            continue;
        }
        if (id == targetRoot) Check(a.Alive);
        // A file that goes may have lost its read-only bit first; what stays is as it was,
        // with fewer entries at most.
        Check(a.Name == b.Name && a.Parent == b.Parent && a.Folder == b.Folder && a.Content == b.Content &&
              a.Link == b.Link && a.LinkTo == b.LinkTo);
        if (a.Alive) {
            Check(a.Attributes == b.Attributes);
            for (int child : a.Children) {
                int known = 0;
                for (int was : b.Children) known |= was == child;
                Check(known);
            }
            continue;
        }
        if (b.Folder) {
            Check(a.Children.empty());
        } else {
            // A file, or a link to one, that was a true duplicate of another file at its
            // path in the source, and whose bytes a file still holds.
            int file = named[i];
            Check(file >= 0 && !before[file].Folder);
            const std::string& content = before[file].Content;
            Check(SourceTwinWas(before, named, sourceRoot, targetApart, RelativePath(id, targetRoot), file, content));
            Check(ContentKept(content));
        }
    }
}

static void InputRun(const uint8_t* data, size_t size)
{
    Fs = FsSystem;
    World w;
    Input in = {data, size, 0};
    WorldMake(&w, &in);

    std::string source = w.SourceRaw.empty() ? RootSpell(w.SourceNode, w.SourceSpelling, w.PadByte) : w.SourceRaw;
    std::string target = w.TargetRaw.empty() ? RootSpell(w.TargetNode, w.TargetSpelling, w.PadByte) : w.TargetRaw;
    if (w.Alias) target = RootSpell(w.SourceNode, w.TargetSpelling, w.PadByte);
    // The string checks take the roots and the names made last: enough for every kind
    // of string, at a cost that does not grow with the tree.
    if (w.Strings.size() > 16) w.Strings.erase(w.Strings.begin(), w.Strings.end() - 16);
    w.Strings.push_back(source);
    w.Strings.push_back(target);
    // A root is at most what a cell of 259 bytes becomes in UTF-8; a longer one is cut
    // there, maybe in the middle of a character.
    if (source.size() >= RootSize) source.resize(RootSize - 1);
    if (target.size() >= RootSize) target.resize(RootSize - 1);
    w.Strings.push_back(source);
    w.Strings.push_back(target);
    StringsCheck(w.Strings);

    int sourceRoot = MemFsResolve(source.c_str());
    int targetRoot = MemFsResolve(target.c_str());
    // Roots given as raw bytes may lead anywhere; only those that stay in their own tree
    // (or lead nowhere) make a pair whose outcome can be judged.
    if (!w.SourceRaw.empty() && sourceRoot >= 0 && !MemFsWithin(sourceRoot, w.Nodes[TreeSource][0])) return;
    if (!w.Alias && !w.TargetRaw.empty() && targetRoot >= 0 && !MemFsWithin(targetRoot, w.Nodes[TreeTarget][0]))
        return;

    RunRequest request = RunRequest();
    memcpy(request.SourceRoot, source.c_str(), source.size() + 1);
    memcpy(request.TargetRoot, target.c_str(), target.size() + 1);
    request.DeleteFiles = w.Options & 1;
    request.SearchSubfolders = (w.Options >> 1) & 1;
    request.DeleteEmptyFolders = (w.Options >> 2) & 1;

    if (TraceOn()) {
        TreeTrace("before");
        fprintf(stderr, "source root %s (node %d)\ntarget root %s (node %d)\noptions %d, cancel after %d log texts\n",
                Printable(source).c_str(), sourceRoot, Printable(target).c_str(), targetRoot, w.Options, w.CancelAt);
    }
    std::vector<MemNode> before = MemNodes;
    std::vector<int> named(before.size());
    for (size_t i = 0; i < before.size(); ++i) named[i] = MemFsFollow((int)i);
    std::string aloneShown;
    std::vector<MemNode> aloneAfter;
    for (int pooled = 0; pooled < 2; ++pooled) {
        RunWorkers = pooled ? 3 : 0;
        // Pooled and alone must show the same, also at a cancel, however loaded the
        // machine: the waits after a cancel last until the worker is done.
        CancelGrace = 600000;
        if (pooled) MemNodes = before;
        DoubleReset();
        if (w.CancelAt) DoubleCancelAt(ShowLog, w.CancelAt);
        CancelRequested = 0;
        int result = DeleteProcess(&request);
        // Work the run gave up (a target listed ahead of an empty source, pairs ahead of
        // a cancel) ends on its own, closing what it opened.
        PoolOrphansWait();

        if (TraceOn()) {
            fprintf(stderr, "-- %s: log\n%s-- messages\n", pooled ? "with the pool" : "alone", DoubleLog().c_str());
            for (const std::string& m : DoubleTexts(ShowMessage)) fprintf(stderr, "%s\n", Printable(m).c_str());
            TreeTrace("after");
        }
        Check(result == 0 || result == 1);
        Check(MemFsOpenCount() == 0);
        Check(!ProgressOpen);
        Check(SourceList.First == nullptr && TargetList.First == nullptr);
        RunCheck(before, named, sourceRoot, targetRoot);
        if (!pooled) {
            aloneShown = EventsText();
            aloneAfter = MemNodes;
            continue;
        }
        Check(EventsText() == aloneShown);
        Check(MemNodes.size() == aloneAfter.size());
        for (size_t i = 0; i < MemNodes.size() && i < aloneAfter.size(); ++i) Check(MemNodeSame(MemNodes[i], aloneAfter[i]));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputRun(data, size);
    // Nothing of one input stays for the next: libFuzzer counts what an input leaves
    // allocated as a leak to look into.
    MemFsRelease();
    std::vector<DisplayEvent>().swap(DisplayEvents);
    return 0;
}
