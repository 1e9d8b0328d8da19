// The in-memory file system of the fuzz programs, and their system back end.
#include "memfs.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iconv.h>

#include "../../platform/fs_testaid.h"
#include "../../platform/threads.h"
#include "../../platform/utf.h"

std::vector<MemNode> MemNodes;

#define AttrSettable (AttrReadOnly | AttrHidden | AttrSystem | AttrArchive)
// The long-path limit of the wide calls, in UTF-16 units of the "\\?\" form.
#define LongPathUnits 32767
// A name's limit in UTF-16 units.
#define NameUnits 255

struct MemHandle {
    int Node;
    int Writing;
    uint64_t Position;
    int Open;
    int Deletable;      // opened for reading and for its deletion through the handle
    int DeletePending;  // deleted through the handle: the file goes as the handle closes
};

struct MemListing {
    std::vector<FindRecord> Records;
    size_t Next;
    int Open;
};

static std::vector<MemHandle> Handles;
static std::vector<MemListing> Listings;
static int CurrentNode = -1;
// Whether the last open of this thread that failed was refused by another open of its
// file, as a sharing violation is the thread's last error on the system.
static thread_local int OpenRefused = 0;
// The links that one resolution may still follow; set by each service that resolves,
// under the file system's lock.
#define LinksMost 40
static int LinkBudget = 0;

static void Misuse(const char* what)
{
    fprintf(stderr, "memfs: %s\n", what);
    abort();
}

// The character at `p` of a name: its bytes, and its code point (a surrogate standing
// alone for the unpaired one a name may hold); length 0 for bytes that are no
// character.
static size_t CharRead(const unsigned char* p, unsigned long* point)
{
    unsigned char c = p[0];
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0) return 0;
    unsigned long v = n == 1 ? c : c & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (p[i] & 0x3F);
    }
    static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[n] || v > 0x10FFFF) return 0;
    *point = v;
    return n;
}

static size_t CharLength(const char* p)
{
    unsigned long point;
    size_t n = CharRead((const unsigned char*)p, &point);
    return n ? n : 1;
}

static unsigned char LetterFold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c; }

// Names equal with ASCII letters folded. (Windows folds the case of other letters too;
// nothing here relies on it, and the engine tells such names apart.)
static int NamesEqual(const char* a, const char* b)
{
    while (*a && *b && LetterFold((unsigned char)*a) == LetterFold((unsigned char)*b)) ++a, ++b;
    return !*a && !*b;
}

int MemFsNameEqual(const std::string& a, const std::string& b) { return NamesEqual(a.c_str(), b.c_str()); }

// UTF-16 units of a name, -1 when it is no sequence of characters.
static long NameUnitsGet(const std::string& name)
{
    long units = 0;
    for (const unsigned char* p = (const unsigned char*)name.c_str(); *p;) {
        unsigned long point;
        size_t n = CharRead(p, &point);
        if (!n) return -1;
        units += point >= 0x10000 ? 2 : 1;
        p += n;
    }
    return units;
}

int MemFsNameValid(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return 0;
    if (memchr(name.data(), 0, name.size())) return 0;
    long units = NameUnitsGet(name);
    if (units < 1 || units > NameUnits) return 0;
    for (char c : name)
        if ((unsigned char)c < 0x20 || strchr("<>:\"/\\|?*", c)) return 0;
    // A period or blank that ends the name: the plain forms strip it from paths.
    return name.back() != '.' && name.back() != ' ';
}

// The name as a listing gives it: UTF-8 with U+FFFD for an unpaired surrogate, which
// marks the record's name as lost.
static std::string NameShown(const std::string& name, int* lost)
{
    std::string shown;
    *lost = 0;
    for (const unsigned char* p = (const unsigned char*)name.c_str(); *p;) {
        unsigned long point;
        size_t n = CharRead(p, &point);
        if (point >= 0xD800 && point <= 0xDFFF) {
            shown += "\xEF\xBF\xBD";
            *lost = 1;
        } else {
            shown.append((const char*)p, n);
        }
        p += n;
    }
    return shown;
}

// "*" any run of characters, "?" one character; `end` is where the pattern stops.
static int GlobMatch(const char* pattern, const char* end, const char* name)
{
    const char* p = pattern;
    const char* n = name;
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n) {
        if (p < end && *p == '*') {
            starP = ++p;
            starN = n;
        } else if (p < end && *p == '?') {
            ++p;
            n += CharLength(n);
        } else if (p < end && LetterFold((unsigned char)*p) == LetterFold((unsigned char)*n)) {
            ++p;
            ++n;
        } else if (starP) {
            p = starP;
            starN += CharLength(starN);
            n = starN;
        } else {
            return 0;
        }
    }
    while (p < end && *p == '*') ++p;
    return p == end;
}

static int PatternMatch(const std::string& pattern, const std::string& name)
{
    const char* p = pattern.c_str();
    const char* end = p + pattern.size();
    if (GlobMatch(p, end, name.c_str())) return 1;
    // A final ".*" also stands for no extension at all, so "*.*" lists every name.
    if (pattern.size() < 2 || pattern.compare(pattern.size() - 2, 2, ".*") != 0) return 0;
    if (name.find('.') != std::string::npos) return 0;
    return GlobMatch(p, end - 2, name.c_str());
}

// ---- Nodes ------------------------------------------------------------------------

static int NodeMake(const std::string& name, int parent, int folder, char drive, const std::string& content,
                    uint32_t attributes)
{
    MemNode node;
    node.Name = name;
    node.Parent = parent;
    node.Folder = folder;
    node.Alive = 1;
    node.Drive = drive;
    node.Attributes = attributes & AttrSettable;
    node.Content = content;
    MemNodes.push_back(node);
    int id = (int)MemNodes.size() - 1;
    if (parent >= 0) MemNodes[parent].Children.push_back(id);
    return id;
}

static void NodeUnlink(int id)
{
    MemNode& node = MemNodes[id];
    if (node.Parent >= 0) {
        std::vector<int>& siblings = MemNodes[node.Parent].Children;
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i] == id) {
                siblings.erase(siblings.begin() + (long)i);
                break;
            }
        }
    }
}

static int FolderIs(int id) { return id >= 0 && MemNodes[id].Alive && MemNodes[id].Folder; }
static int FileIs(int id) { return id >= 0 && MemNodes[id].Alive && !MemNodes[id].Folder && !MemNodes[id].Link; }
static int LinkIs(int id) { return id >= 0 && MemNodes[id].Alive && MemNodes[id].Link; }

void MemFsReset(void)
{
    MemNodes.clear();
    Handles.clear();
    Listings.clear();
    NodeMake("", -1, 1, 'C', "", 0);
    NodeMake("", -1, 1, 'D', "", 0);
    CurrentNode = 0;
}

void MemFsRelease(void)
{
    std::vector<MemNode>().swap(MemNodes);
    std::vector<MemHandle>().swap(Handles);
    std::vector<MemListing>().swap(Listings);
    CurrentNode = -1;
}

int MemFsDriveRoot(char drive)
{
    drive = (char)(drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive);
    for (size_t i = 0; i < MemNodes.size(); ++i)
        if (MemNodes[i].Parent == -1 && MemNodes[i].Drive == drive) return (int)i;
    return -1;
}

int MemFsChildFind(int parent, const std::string& name)
{
    if (!FolderIs(parent)) return -1;
    for (int child : MemNodes[parent].Children)
        if (NamesEqual(MemNodes[child].Name.c_str(), name.c_str())) return child;
    return -1;
}

int MemFsChildAdd(int parent, const std::string& name, int folder, const std::string& content, uint32_t attributes)
{
    if (!FolderIs(parent) || !MemFsNameValid(name) || MemFsChildFind(parent, name) >= 0) return -1;
    return NodeMake(name, parent, folder ? 1 : 0, MemNodes[parent].Drive, folder ? "" : content, attributes);
}

int MemFsLinkAdd(int parent, const std::string& name, const std::string& to)
{
    int id = MemFsChildAdd(parent, name, 0, "", 0);
    if (id >= 0) {
        MemNodes[id].Link = 1;
        MemNodes[id].LinkTo = to;
    }
    return id;
}

std::string MemFsPath(int node)
{
    std::string path;
    for (int id = node; id >= 0 && MemNodes[id].Parent >= 0; id = MemNodes[id].Parent)
        path = "\\" + MemNodes[id].Name + path;
    std::string root = std::string(1, MemNodes[node].Drive) + ":";
    return path.empty() ? root + "\\" : root + path;
}

int MemFsWithin(int node, int ancestor)
{
    for (int id = node; id >= 0; id = MemNodes[id].Parent)
        if (id == ancestor) return 1;
    return 0;
}

int MemNodeSame(const MemNode& a, const MemNode& b)
{
    return a.Name == b.Name && a.Parent == b.Parent && a.Folder == b.Folder && a.Alive == b.Alive &&
           a.Drive == b.Drive && a.Attributes == b.Attributes && a.Content == b.Content && a.Children == b.Children &&
           a.Link == b.Link && a.LinkTo == b.LinkTo;
}

int MemFsCurrentSet(int node)
{
    if (!FolderIs(node)) return 0;
    CurrentNode = node;
    return 1;
}

int MemFsOpenCount(void)
{
    int n = 0;
    for (const MemHandle& h : Handles) n += h.Open;
    for (const MemListing& l : Listings) n += l.Open;
    return n;
}

// ---- Paths ------------------------------------------------------------------------

struct ParsedPath {
    char Drive;
    std::vector<std::string> Segments;  // from the drive's root
    int Trailing;                       // the path ends with a separator
};

static int SeparatorIs(char c) { return c == '\\' || c == '/'; }

static void CurrentSegments(std::vector<std::string>* segments)
{
    for (int id = CurrentNode; MemNodes[id].Parent >= 0; id = MemNodes[id].Parent)
        segments->insert(segments->begin(), MemNodes[id].Name);
}

static int PathParse(const char* path, ParsedPath* out)
{
    // What is no UTF-8 has no wide form and names nothing.
    if (!path[0] || Utf16LengthGet(path) < 0) return 0;
    const char* p = path;
    out->Segments.clear();
    out->Trailing = 0;
    char currentDrive = MemNodes[CurrentNode].Drive;
    char c0 = p[0];
    int driveLetter = ((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z')) && p[1] == ':';
    if (driveLetter && p[2] == '\\' && PathNamesLiteralAre(p, 3)) {
        // The long-path form: every name exactly as given.
        out->Drive = (char)(c0 >= 'a' ? c0 - 'a' + 'A' : c0);
        std::string name;
        for (const char* q = p + 3; *q; ++q) {
            if (*q == '\\') {
                out->Segments.push_back(name);
                name.clear();
            } else {
                name += *q;
            }
        }
        if (!name.empty()) out->Segments.push_back(name);
        out->Trailing = path[strlen(path) - 1] == '\\' && strlen(path) > 3;
    } else {
        // Anything else the system first makes absolute and normal, as the plain forms do.
        if (driveLetter) {
            out->Drive = (char)(c0 >= 'a' ? c0 - 'a' + 'A' : c0);
            p += 2;
            if (SeparatorIs(*p)) {
                ++p;
            } else if (out->Drive == currentDrive) {
                CurrentSegments(&out->Segments);  // "C:name" is relative to the current folder of C:
            }
        } else if (SeparatorIs(c0)) {
            if (SeparatorIs(p[1])) return 0;  // UNC and device paths
            out->Drive = currentDrive;
            ++p;
        } else {
            out->Drive = currentDrive;
            CurrentSegments(&out->Segments);
        }
        std::vector<std::string> raw(1);
        for (; *p; ++p) {
            if (SeparatorIs(*p)) {
                raw.emplace_back();
                out->Trailing = 1;
            } else {
                raw.back() += *p;
                out->Trailing = 0;
            }
        }
        for (size_t i = 0; i < raw.size(); ++i) {
            std::string s = raw[i];
            if (s.empty() || s == ".") continue;
            if (s == "..") {
                if (!out->Segments.empty()) out->Segments.pop_back();
                continue;
            }
            if (i + 1 == raw.size()) {
                while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.erase(s.size() - 1);
            } else if (s.back() == '.' && (s.size() < 2 || s[s.size() - 2] != '.')) {
                s.erase(s.size() - 1);
            }
            if (!s.empty()) out->Segments.push_back(s);
        }
    }
    // "\\?\X:\" and the names with their separators, within the long-path limit.
    long units = 7;
    for (const std::string& s : out->Segments) units += Utf16LengthGet(s.c_str()) + 1;
    return units + out->Trailing <= LongPathUnits;
}

static int LinkFollow(int id);

// The node of the first `count` segments, -1 when there is none. Links are followed in
// every name but, unless `followLast`, the last.
static int SegmentsResolve(const ParsedPath& parsed, size_t count, int followLast = 1)
{
    int id = MemFsDriveRoot(parsed.Drive);
    for (size_t i = 0; i < count && id >= 0; ++i) {
        id = MemFsChildFind(id, parsed.Segments[i]);
        if (i + 1 < count || followLast) id = LinkFollow(id);
    }
    return id;
}

// The node a path names; a path that ends with a separator names only a folder.
static int PathResolveWith(const char* path, int followLast)
{
    ParsedPath parsed;
    if (!PathParse(path, &parsed)) return -1;
    int id = SegmentsResolve(parsed, parsed.Segments.size(), followLast || parsed.Trailing);
    if (id >= 0 && parsed.Trailing && !MemNodes[id].Folder) return -1;
    return id;
}

// What a link leads to through its chain, -1 for nowhere; any other node is itself.
static int LinkFollow(int id)
{
    while (LinkIs(id)) {
        if (--LinkBudget < 0) return -1;
        id = PathResolveWith(MemNodes[id].LinkTo.c_str(), 1);
    }
    return id;
}

// The file or folder a path names, through links.
static int PathResolve(const char* path)
{
    LinkBudget = LinksMost;
    return PathResolveWith(path, 1);
}

// The entry a path names itself: a link is not followed in its last name.
static int NameResolve(const char* path)
{
    LinkBudget = LinksMost;
    return PathResolveWith(path, 0);
}

int MemFsResolve(const char* path) { return PathResolve(path); }

int MemFsFollow(int node)
{
    LinkBudget = LinksMost;
    return LinkFollow(node);
}

// The folder that would hold the entry a path names, and that entry's name; 0 when the
// path names no entry of an existing folder.
static int PlaceResolve(const char* path, ParsedPath* parsed, int* folder)
{
    if (!PathParse(path, parsed) || parsed->Trailing || parsed->Segments.empty()) return 0;
    LinkBudget = LinksMost;
    *folder = SegmentsResolve(*parsed, parsed->Segments.size() - 1);
    return FolderIs(*folder);
}

// ---- The services -----------------------------------------------------------------

static uint32_t AttributesReport(const MemNode& node)
{
    if (node.Folder) return node.Attributes | AttrDirectory;
    return node.Attributes ? node.Attributes : AttrNormal;
}

// A link is reported like what it names now, as a reparse point; one that names nothing
// as an empty file.
static FindRecord RecordMake(const std::string& name, int id)
{
    FindRecord record;
    memset(&record, 0, sizeof record);
    snprintf(record.FileName, sizeof record.FileName, "%s", NameShown(name, &record.NameLost).c_str());
    int named = MemFsFollow(id);
    uint64_t size = named >= 0 && !MemNodes[named].Folder ? MemNodes[named].Content.size() : 0;
    record.Attributes = named >= 0 ? AttributesReport(MemNodes[named]) : AttrArchive;
    if (LinkIs(id)) record.Attributes |= AttrReparsePoint;
    record.SizeHigh = (uint32_t)(size >> 32);
    record.SizeLow = (uint32_t)size;
    return record;
}

static FsListing MemListingStart(const char* pattern, FindRecord* record)
{
    ParsedPath parsed;
    int folder;
    if (!PlaceResolve(pattern, &parsed, &folder)) return nullptr;
    const std::string& namePattern = parsed.Segments.back();
    MemListing listing;
    listing.Next = 0;
    listing.Open = 1;
    listing.Records.reserve(MemNodes[folder].Children.size() + 2);
    if (MemNodes[folder].Parent >= 0) {
        if (PatternMatch(namePattern, ".")) listing.Records.push_back(RecordMake(".", folder));
        if (PatternMatch(namePattern, "..")) listing.Records.push_back(RecordMake("..", MemNodes[folder].Parent));
    }
    for (int child : MemNodes[folder].Children)
        if (PatternMatch(namePattern, MemNodes[child].Name))
            listing.Records.push_back(RecordMake(MemNodes[child].Name, child));
    if (listing.Records.empty()) return nullptr;
    *record = listing.Records[listing.Next++];
    Listings.push_back(listing);
    return (FsListing)(intptr_t)Listings.size();
}

static MemListing& ListingGet(FsListing listing)
{
    intptr_t n = (intptr_t)listing;
    if (n < 1 || (size_t)n > Listings.size() || !Listings[(size_t)n - 1].Open) Misuse("listing not open");
    return Listings[(size_t)n - 1];
}

static int MemListingNext(FsListing listing, FindRecord* record)
{
    MemListing& l = ListingGet(listing);
    if (l.Next >= l.Records.size()) return 0;
    *record = l.Records[l.Next++];
    return 1;
}

static void MemListingEnd(FsListing listing) { ListingGet(listing).Open = 0; }

static int OpenIs(int node, int writing)
{
    for (const MemHandle& h : Handles)
        if (h.Open && h.Node == node && (writing < 0 || h.Writing == writing)) return 1;
    return 0;
}

static int DeletableOpenIs(int node)
{
    for (const MemHandle& h : Handles)
        if (h.Open && h.Node == node && h.Deletable) return 1;
    return 0;
}

static FsFile HandleMake(int node, int writing, int deletable = 0)
{
    Handles.push_back({node, writing, 0, 1, deletable, 0});
    return (FsFile)Handles.size();
}

static MemHandle& HandleGet(FsFile file)
{
    if (file < 1 || (size_t)file > Handles.size() || !Handles[(size_t)file - 1].Open) Misuse("file not open");
    return Handles[(size_t)file - 1];
}

static FsFile MemReadOpen(const char* path)
{
    int id = PathResolve(path);
    // Readers share with readers; a writer shares with writers only; no reader allows
    // the deletion that a file open for it may make.
    OpenRefused = FileIs(id) && (OpenIs(id, 1) || DeletableOpenIs(id));
    if (!FileIs(id) || OpenRefused) return FsNoFile;
    return HandleMake(id, 0);
}

static FsFile MemDeletableOpen(const char* path)
{
    // Every handle open already refuses a deletion.
    int id = PathResolve(path);
    OpenRefused = FileIs(id) && OpenIs(id, -1);
    if (!FileIs(id) || OpenRefused) return FsNoFile;
    return HandleMake(id, 0, 1);
}

static FsFile MemWriteOpen(const char* path)
{
    ParsedPath parsed;
    int folder;
    if (!PlaceResolve(path, &parsed, &folder)) return FsNoFile;
    const std::string& name = parsed.Segments.back();
    int id = MemFsChildFind(folder, name);
    // Through a link to the file it names; one that names nothing makes nothing.
    if (LinkIs(id) && (id = LinkFollow(id)) < 0) return FsNoFile;
    if (id >= 0) {
        MemNode& node = MemNodes[id];
        if (node.Folder || (node.Attributes & (AttrReadOnly | AttrHidden | AttrSystem)) || OpenIs(id, 0)) return FsNoFile;
        node.Content.clear();
        node.Attributes |= AttrArchive;
    } else {
        if (!MemFsNameValid(name)) return FsNoFile;
        id = NodeMake(name, folder, 0, MemNodes[folder].Drive, "", AttrArchive);
    }
    return HandleMake(id, 1);
}

static int MemSizeGet(FsFile file, uint64_t* size)
{
    *size = MemNodes[HandleGet(file).Node].Content.size();
    return 1;
}

static int MemRead(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    MemHandle& h = HandleGet(file);
    *done = 0;
    if (h.Writing) return 0;
    const std::string& content = MemNodes[h.Node].Content;
    uint64_t left = h.Position < content.size() ? content.size() - h.Position : 0;
    uint32_t n = left < count ? (uint32_t)left : count;
    if (n) memcpy(buffer, content.data() + h.Position, n);
    h.Position += n;
    *done = n;
    return 1;
}

static int MemWrite(FsFile file, const void* buffer, uint32_t count, uint32_t* done)
{
    MemHandle& h = HandleGet(file);
    *done = 0;
    if (!h.Writing) return 0;
    std::string& content = MemNodes[h.Node].Content;
    if (content.size() < h.Position + count) content.resize(h.Position + count);
    if (count) memcpy(&content[h.Position], buffer, count);
    h.Position += count;
    *done = count;
    return 1;
}

static int MemFlush(FsFile file) { return HandleGet(file).Writing; }
static void MemClose(FsFile file)
{
    MemHandle& h = HandleGet(file);
    h.Open = 0;
    // No other handle can be open on a file open for its deletion.
    if (h.DeletePending && MemNodes[h.Node].Alive) {
        NodeUnlink(h.Node);
        MemNodes[h.Node].Alive = 0;
    }
}

static uint32_t MemAttributesGet(const char* path)
{
    int id = PathResolve(path);
    if (id < 0) return AttrInvalid;
    return AttributesReport(MemNodes[id]) | (LinkIs(NameResolve(path)) ? AttrReparsePoint : 0);
}

static int MemAttributesSet(const char* path, uint32_t attributes)
{
    int id = PathResolve(path);
    if (id < 0) return 0;
    MemNodes[id].Attributes = attributes & AttrSettable;
    return 1;
}

static int MemFileDelete(const char* path)
{
    // A link goes itself, whatever it names.
    int id = NameResolve(path);
    if (LinkIs(id)) {
        NodeUnlink(id);
        MemNodes[id].Alive = 0;
        return 1;
    }
    if (!FileIs(id) || (MemNodes[id].Attributes & AttrReadOnly) || OpenIs(id, -1)) return 0;
    NodeUnlink(id);
    MemNodes[id].Alive = 0;
    return 1;
}

static int MemFileReplace(const char* from, const char* to)
{
    int source = NameResolve(from);
    ParsedPath parsed;
    int folder;
    if (!FileIs(source) || OpenIs(source, -1) || !PlaceResolve(to, &parsed, &folder)) return 0;
    const std::string& name = parsed.Segments.back();
    int old = MemFsChildFind(folder, name);
    if (old == source) return 1;
    if (old >= 0) {
        if (MemNodes[old].Folder || (MemNodes[old].Attributes & AttrReadOnly) || OpenIs(old, -1)) return 0;
        NodeUnlink(old);
        MemNodes[old].Alive = 0;
    } else if (!MemFsNameValid(name)) {
        return 0;
    }
    NodeUnlink(source);
    MemNodes[source].Name = name;
    MemNodes[source].Parent = folder;
    MemNodes[folder].Children.push_back(source);
    return 1;
}

static int MemFolderCreate(const char* path)
{
    ParsedPath parsed;
    int folder;
    if (!PlaceResolve(path, &parsed, &folder)) return 0;
    const std::string& name = parsed.Segments.back();
    if (!MemFsNameValid(name) || MemFsChildFind(folder, name) >= 0) return 0;
    NodeMake(name, folder, 1, MemNodes[folder].Drive, "", 0);
    return 1;
}

static int MemFolderRemove(const char* path)
{
    int id = NameResolve(path);
    if (!FolderIs(id) || MemNodes[id].Parent < 0 || !MemNodes[id].Children.empty()) return 0;
    if ((MemNodes[id].Attributes & AttrReadOnly) || MemFsWithin(CurrentNode, id)) return 0;
    NodeUnlink(id);
    MemNodes[id].Alive = 0;
    return 1;
}

static int MemCurrentFolderGet(char* buffer, uint32_t size)
{
    std::string path = MemFsPath(CurrentNode);
    if (path.size() + 1 > size) return 0;
    memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

static int MemIdentityGet(const char* path, FileIdentity* identity)
{
    int id = PathResolve(path);
    if (id < 0) return 0;
    identity->Volume = (uint64_t)(unsigned char)MemNodes[id].Drive;
    identity->Index = (uint64_t)id + 1;
    identity->IndexHigh = 0;
    return 1;
}

// The ANSI code page is code page 932, converted as the system does: a character that
// has no form on the other side fails the whole text.
static int CodePageConvert(const char* from, const char* to, const char* text, char* out, uint32_t room)
{
    if (room == 0) return 0;
    out[0] = 0;
    iconv_t convert = iconv_open(to, from);
    if (convert == (iconv_t)-1) return 0;
    char* in = (char*)text;
    size_t inLeft = strlen(text);
    char* at = out;
    size_t outLeft = room - 1;
    size_t done = iconv(convert, &in, &inLeft, &at, &outLeft);
    iconv_close(convert);
    if (done == (size_t)-1 || inLeft != 0) {
        out[0] = 0;
        return 0;
    }
    *at = 0;
    return 1;
}

static int MemAnsiDecode(const char* ansi, char* text, uint32_t room) { return CodePageConvert("CP932", "UTF-8", ansi, text, room); }
static int MemAnsiEncode(const char* text, char* ansi, uint32_t room)
{
    // The ANSI side holds no surrogate or invalid UTF-8; iconv refuses both.
    return Utf16LengthGet(text) >= 0 && CodePageConvert("UTF-8", "CP932", text, ansi, room);
}

static int MemIdentityIs(const char* path, const FileIdentity* identity)
{
    FileIdentity named;
    if (!MemIdentityGet(path, &named)) return -1;
    return named.Volume == identity->Volume && named.Index == identity->Index;
}

// Nothing here keeps times, and within a run only the engine writes: the size stands
// for the whole stamp.
static int MemOpenStampGet(FsFile file, FileStamp* stamp)
{
    stamp->Size = MemNodes[HandleGet(file).Node].Content.size();
    stamp->Modified = 0;
    stamp->Names = 0;
    return 1;
}

static int MemStampGet(const char* path, FileStamp* stamp, FileIdentity* identity)
{
    int id = PathResolve(path);
    if (id < 0 || MemNodes[id].Folder) return 0;
    stamp->Size = MemNodes[id].Content.size();
    stamp->Modified = 0;
    stamp->Names = 0;
    return MemIdentityGet(path, identity);
}

// Without times a write leaves no mark in a stamp: no stamp is settled.
int FsStampSettledIs(const FileStamp*) { return 0; }

static int MemOpenIdentityGet(FsFile file, FileIdentity* identity)
{
    int id = HandleGet(file).Node;
    identity->Volume = (uint64_t)(unsigned char)MemNodes[id].Drive;
    identity->Index = (uint64_t)id + 1;
    identity->IndexHigh = 0;
    return 1;
}

// Attribute writing through a handle needs the access of a file open for deletion.
static int MemOpenAttributesSet(FsFile file, uint32_t attributes)
{
    MemHandle& h = HandleGet(file);
    if (!h.Deletable) return 0;
    MemNodes[h.Node].Attributes = attributes & AttrSettable;
    return 1;
}

static int MemOpenCurrentIs(FsFile file, const char* path, const FileStamp* stamp)
{
    MemHandle& h = HandleGet(file);
    return PathResolve(path) == h.Node && MemNodes[h.Node].Content.size() == stamp->Size;
}

static int MemOpenDelete(FsFile file, const char* path, const FileStamp* stamp)
{
    MemHandle& h = HandleGet(file);
    if (!h.Deletable) return 0;
    // The name itself must be the open file: a link never is.
    if (NameResolve(path) != h.Node || MemNodes[h.Node].Content.size() != stamp->Size) return -1;
    if (MemNodes[h.Node].Attributes & AttrReadOnly) return 0;
    h.DeletePending = 1;
    return 1;
}

// No seek: memory answers nothing about a device.
static int MemSeekPenaltyGet(const char*) { return -1; }
// Links give a file more names than one, so the opens of two pairs can meet in it.
static int MemOpenRefusedIs(void) { return OpenRefused; }

// The services as the engine calls them: the run's pool lists and reads on its workers
// while the run's thread deletes, so each service holds the one lock of the file system
// for its whole course, as the system's own calls are atomic to their callers.
static SyncLock MemGuard = LockMake();

struct MemHold {
    MemHold() { LockTake(MemGuard); }
    ~MemHold() { LockLeave(MemGuard); }
};

static FsListing HeldListingStart(const char* pattern, FindRecord* record) { MemHold h; return MemListingStart(pattern, record); }
static int HeldListingNext(FsListing listing, FindRecord* record) { MemHold h; return MemListingNext(listing, record); }
static void HeldListingEnd(FsListing listing) { MemHold h; MemListingEnd(listing); }
static FsFile HeldReadOpen(FsFolder, const char* path) { MemHold h; return MemReadOpen(path); }
static FsFile HeldWriteOpen(const char* path) { MemHold h; return MemWriteOpen(path); }
static int HeldSizeGet(FsFile file, uint64_t* size) { MemHold h; return MemSizeGet(file, size); }
static int HeldRead(FsFile file, void* buffer, uint32_t count, uint32_t* done) { MemHold h; return MemRead(file, buffer, count, done); }
static int HeldWrite(FsFile file, const void* buffer, uint32_t count, uint32_t* done) { MemHold h; return MemWrite(file, buffer, count, done); }
static int HeldFlush(FsFile file) { MemHold h; return MemFlush(file); }
static void HeldClose(FsFile file) { MemHold h; MemClose(file); }
// Links are shown as links here: the name itself tells.
static int MemOpenLinkIs(FsFile file, const char* path)
{
    HandleGet(file);
    int id = NameResolve(path);
    if (id < 0 || !MemNodes[id].Alive) return -1;
    return LinkIs(id) ? 1 : 0;
}

// A link has no bits of its own that refuse its deletion.
static int MemLinkDelete(const char* path)
{
    int id = NameResolve(path);
    if (!LinkIs(id)) return -1;
    NodeUnlink(id);
    MemNodes[id].Alive = 0;
    return 1;
}

static uint32_t HeldAttributesGet(FsFolder, const char* path) { MemHold h; return MemAttributesGet(path); }
static int HeldAttributesSet(FsFolder, const char* path, uint32_t attributes) { MemHold h; return MemAttributesSet(path, attributes); }
static int HeldFileDelete(const char* path) { MemHold h; return MemFileDelete(path); }
static int HeldFileReplace(const char* from, const char* to) { MemHold h; return MemFileReplace(from, to); }
static int HeldFolderCreate(const char* path) { MemHold h; return MemFolderCreate(path); }
static int HeldFolderRemove(FsFolder, const char* path) { MemHold h; return MemFolderRemove(path); }
static int HeldCurrentFolderGet(char* buffer, uint32_t size) { MemHold h; return MemCurrentFolderGet(buffer, size); }
static int HeldIdentityGet(FsFolder, const char* path, FileIdentity* identity) { MemHold h; return MemIdentityGet(path, identity); }
static FsFile HeldDeletableOpen(FsFolder, const char* path) { MemHold h; return MemDeletableOpen(path); }
static int HeldOpenStampGet(FsFile file, FileStamp* stamp) { MemHold h; return MemOpenStampGet(file, stamp); }
static int HeldOpenIdentityGet(FsFile file, FileIdentity* identity) { MemHold h; return MemOpenIdentityGet(file, identity); }
static int HeldOpenAttributesSet(FsFile file, uint32_t attributes) { MemHold h; return MemOpenAttributesSet(file, attributes); }
static int HeldOpenCurrentIs(FsFile file, FsFolder, const char* path, const FileStamp* stamp) { MemHold h; return MemOpenCurrentIs(file, path, stamp); }
static int HeldOpenDelete(FsFile file, FsFolder, const char* path, const FileStamp* stamp) { MemHold h; return MemOpenDelete(file, path, stamp); }
static int HeldIdentityIs(FsFolder, const char* path, const FileIdentity* identity) { MemHold h; return MemIdentityIs(path, identity); }
static int HeldOpenLinkIs(FsFile file, FsFolder, const char* path) { MemHold h; return MemOpenLinkIs(file, path); }
static int HeldLinkDelete(FsFolder, const char* path) { MemHold h; return MemLinkDelete(path); }
static int HeldStampGet(FsFolder, const char* path, FileStamp* stamp, FileIdentity* identity) { MemHold h; return MemStampGet(path, stamp, identity); }
// The in-memory system resolves whole paths: a held folder is a token of a folder that
// was there, named by its node.
static FsFolder HeldFolderOpen(FsFolder, const char* path)
{
    MemHold h;
    int id = PathResolve(path);
    return FolderIs(id) ? (FsFolder)id : FsNoFolder;
}
static void HeldFolderClose(FsFolder) {}
static int HeldOpenAttributesGet(FsFile file, uint32_t* attributes)
{
    MemHold h;
    *attributes = MemNodes[HandleGet(file).Node].Attributes;
    return 1;
}

#define MemTable                                                                                   \
    {                                                                                              \
        HeldListingStart, HeldListingNext, HeldListingEnd, HeldReadOpen, HeldWriteOpen, HeldSizeGet, \
            HeldRead, HeldWrite, HeldFlush, HeldClose, HeldAttributesGet, HeldAttributesSet,         \
            HeldFileDelete, HeldFileReplace, HeldFolderCreate, HeldFolderRemove,                     \
            HeldCurrentFolderGet, HeldIdentityGet, MemAnsiDecode, MemAnsiEncode, HeldDeletableOpen,  \
            HeldOpenStampGet, HeldOpenIdentityGet, HeldOpenAttributesSet, HeldOpenCurrentIs,         \
            HeldOpenDelete, HeldIdentityIs, MemSeekPenaltyGet, MemOpenRefusedIs, HeldOpenLinkIs,     \
            HeldLinkDelete, HeldStampGet, nullptr, HeldFolderOpen, HeldFolderClose,                  \
            HeldOpenAttributesGet,                                                                   \
    }
const FsBackend MemFsTable = MemTable;

// The system of the fuzz programs is this one: the table they start with, and the one
// a caller restores.
const FsBackend FsSystem = MemTable;
FsBackend Fs = MemTable;

int FsCodePageGet(void) { return 932; }

int FsCurrentFolderSet(const char* path) { return MemFsCurrentSet(PathResolve(path)); }
