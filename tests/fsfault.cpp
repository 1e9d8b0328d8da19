/*
 * Wraps the system's file-system back end so that a test can make a chosen call fail, run a hook
 * before it or hold it up. FaultInstall copies the system table into Fs and puts wrappers over its
 * entries. Wrappers that can fail first pass through Strike, which counts the call, runs a due
 * hook, waits out a due hold and says whether to fail; otherwise the call goes on to FsSystem. The
 * wrappers that open and close also keep the books of open files, listings and folders that tests
 * read afterwards. Install first, then arm, since installing clears counts, arming, hook and hold.
 */
#include "fsfault.h"

#include <string.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "../engine/pool.h"
#include "../platform/fs.h"
#include "../platform/threads.h"

// The run's workers list and read while its thread deletes: the counts and the arming
// are kept under one lock. A hook runs outside it, for it may call the layer again.
static SyncLock Guard = LockMake();

// Indexed by kind and counted from FaultInstall. Both read kinds share the FaultReadShort entry.
static int Calls[FaultKindCount];
// FaultKindCount means nothing is armed: no wrapper passes it to Strike, so it matches no call.
static FaultKind ArmedKind = FaultKindCount;
// An absolute call number on the scale of Calls, not a distance from the arming.
static int ArmedAt = 0;
static bool Fired = false;
static std::string FiredPath;
static FaultKind HookKind = FaultKindCount;
static int HookAt = 0;
static std::string HookPath;  // when not empty, the hook waits for this path instead
static void (*Hook)(const std::string&) = nullptr;
// The open files and listings, with the paths their files were opened with.
static std::map<FsFile, std::string> OpenFiles;
static int OpenListings;
static int OpenFolders;  // held folders, FsFolderOpen's
static int OpenFoldersMost;  // the most held at once
// The folder path (with its final backslash) of every open listing, and the entries
// that listings deliver undescribed.
static std::map<FsListing, std::string> ListingFolders;
static std::set<std::string> Undescribed;
static bool IdentitiesZero;
// The read-only link of FaultReadOnlyLinkSet.
static std::string ReadOnlyLink;
// The hold: its own lock, for a held call waits on it while others go on.
static std::mutex HoldGuard;
static std::condition_variable HoldSignal;
static FaultKind HoldKind = FaultKindCount;
static std::string HoldPath;
static int HoldMilliseconds;
static bool HoldArmed, Held, HoldReleased, HoldGone;

// Stops the calling thread if this is the awaited call. HoldArmed is cleared before waiting, so a
// second call with the same path passes. A null path never matches, so kinds struck without a path
// cannot be held.
static void HoldMaybe(FaultKind counted, const char* path)
{
    std::unique_lock<std::mutex> lock(HoldGuard);
    if (!HoldArmed || HoldKind != counted || !path || HoldPath != path) return;
    HoldArmed = false;
    Held = true;
    HoldSignal.notify_all();
    // The wait gives up HoldGuard while it sleeps, which lets FaultHeldIs and FaultHoldRelease in.
    // It ends at the release or when the time is up; the predicate keeps a spurious wake-up from
    // ending it early.
    HoldSignal.wait_for(lock, std::chrono::milliseconds(HoldMilliseconds), [] { return HoldReleased; });
    Held = false;
    HoldGone = true;
    HoldSignal.notify_all();
}

// Returns a copy, because another thread may erase the entry once the lock is left. A file not in
// the map gives an empty path.
static std::string FilePath(FsFile file)
{
    LockTake(Guard);
    auto at = OpenFiles.find(file);
    std::string path = at == OpenFiles.end() ? std::string() : at->second;
    LockLeave(Guard);
    return path;
}

// Records a successful open and hands the file back, so a wrapper can return it in one expression.
// FsNoFile is not recorded: a failed open has no close to take it out again.
static FsFile Opened(FsFile file, const char* path)
{
    if (file == FsNoFile) return file;
    LockTake(Guard);
    OpenFiles[file] = path;
    LockLeave(Guard);
    return file;
}

// The names must stand in the order of FaultKind. The assertion catches a missing or extra name,
// but not two that are swapped.
const char* FaultName(FaultKind kind)
{
    static const char* names[] = {"listing start", "listing next", "open for reading", "open for writing",
                                  "size", "short read", "read error", "write", "attribute read",
                                  "attribute write", "file delete", "file replace", "folder removal",
                                  "identity", "identity test", "open for deletion", "open file's stamp",
                                  "open file's identity", "open file's attribute write", "open file's check",
                                  "open file's deletion", "flush", "open file's link test", "link delete", "folder open"};
    static_assert(sizeof names / sizeof names[0] == FaultKindCount, "a name for every kind");
    return kind < FaultKindCount ? names[kind] : "?";
}

// Counts the call and tells whether it is the one to fail.
static bool Strike(FaultKind counted, const char* path)
{
    LockTake(Guard);
    // Counting under the lock gives two workers different numbers, so one call at most is the
    // n-th.
    int n = ++Calls[counted];
    void (*hook)(const std::string&) = nullptr;
    // An empty HookPath selects by call number, otherwise by path alone. Numbers only grow, so a
    // hook set by number runs once without being cleared.
    if (Hook && HookKind == counted && (HookPath.empty() ? HookAt == n : path && HookPath == path)) {
        hook = Hook;
        if (!HookPath.empty()) Hook = nullptr;  // the first such call only
    }
    FaultKind armed = ArmedKind;
    // Only this copy is mapped. ArmedKind keeps the kind that was asked for, and FaultyRead looks
    // there to choose between a short read and an error.
    if (armed == FaultReadShort || armed == FaultReadError) armed = FaultReadShort;  // reads share a count
    bool strike = !Fired && armed == counted && ArmedAt == n;
    if (strike) {
        Fired = true;
        FiredPath = path ? path : "";
    }
    LockLeave(Guard);
    if (hook) hook(path ? path : "");
    // The verdict is already fixed here: a fault armed by the hook cannot strike this call, and a
    // call due to fail is still hooked and held first.
    HoldMaybe(counted, path);
    return strike;
}

// Under the lock: takes what the record tells away when its entry is to be undescribed.
static void RecordUndescribeMaybe(const std::string& folder, FindRecord* record)
{
    // Matches the exact string: folder "C:\src\" and name "a.txt" are looked up as "C:\src\a.txt".
    if (!Undescribed.count(folder + record->FileName)) return;
    record->Undescribed = 1;
    record->Attributes &= AttrReparsePoint;
    record->SizeHigh = record->SizeLow = 0;
}

// The read-only link's bits where the layer shows an entry of `folder` named `name`.
static void ReadOnlyLinkShow(const std::string& folder, FindRecord* record)
{
    if (!ReadOnlyLink.empty() && folder + record->FileName == ReadOnlyLink)
        record->Attributes |= AttrReadOnly | AttrReparsePoint;
}
// The start delivers the first entry itself, so it must alter the record just as FaultyListingNext
// does for later ones. A listing that failed to start is not counted.
static FsListing FaultyListingStart(const char* pattern, FindRecord* record)
{
    if (Strike(FaultListingStart, pattern)) return nullptr;
    FsListing listing = FsSystem.ListingStart(pattern, record);
    if (listing) {
        const char* slash = strrchr(pattern, '\\');
        // Keeps the pattern up to its last backslash: in "C:\src\*" that is at index 6, so 7
        // characters remain, "C:\src\". Without a backslash the folder is empty.
        std::string folder(pattern, slash ? (size_t)(slash - pattern) + 1 : 0);
        LockTake(Guard);
        ++OpenListings;
        ListingFolders[listing] = folder;
        RecordUndescribeMaybe(folder, record);
        LockLeave(Guard);
        // Comes after the undescribing, which would otherwise mask the read-only bit away again.
        ReadOnlyLinkShow(folder, record);
    }
    return listing;
}
static void FaultyListingEnd(FsListing listing)
{
    // The books are changed before the system ends the listing: afterwards another thread might be
    // given the same handle value, and its new entry would be erased.
    LockTake(Guard);
    --OpenListings;
    ListingFolders.erase(listing);
    LockLeave(Guard);
    FsSystem.ListingEnd(listing);
}
static int FaultyListingNext(FsListing listing, FindRecord* record)
{
    // An injected failure looks like the system's own 0, and the system is not asked, so no entry
    // is consumed.
    if (Strike(FaultListingNext, nullptr) || !FsSystem.ListingNext(listing, record)) return 0;
    LockTake(Guard);
    auto at = ListingFolders.find(listing);
    std::string folder = at == ListingFolders.end() ? std::string() : at->second;
    if (at != ListingFolders.end()) RecordUndescribeMaybe(folder, record);
    LockLeave(Guard);
    ReadOnlyLinkShow(folder, record);
    return 1;
}
// Whether the last open on this thread failed by the layer's doing: no other open of the
// file refused it.
static thread_local bool OpenFailedHere = false;
static FsFile FaultyReadOpen(FsFolder folder, const char* path)
{
    // Assigned on success too, so that an earlier injected failure does not colour the answer
    // about a later open.
    OpenFailedHere = Strike(FaultReadOpen, path);
    return OpenFailedHere ? FsNoFile : Opened(FsSystem.ReadOpen(folder, path), path);
}
static int FaultyOpenRefusedIs(void) { return !OpenFailedHere && FsSystem.OpenRefusedIs(); }
static FsFile FaultyWriteOpen(const char* path)
{
    return Strike(FaultWriteOpen, path) ? FsNoFile : Opened(FsSystem.WriteOpen(path), path);
}
static int FaultySizeGet(FsFile file, uint64_t* size)
{
    return Strike(FaultSize, nullptr) ? 0 : FsSystem.SizeGet(file, size);
}
// A short read still fills the buffer with what the system delivered and lowers only the count: 10
// bytes become 5, and a single byte becomes 0.
static int FaultyRead(FsFile file, void* buffer, uint32_t count, uint32_t* done)
{
    std::string path = FilePath(file);
    if (!Strike(FaultReadShort, path.c_str())) return FsSystem.Read(file, buffer, count, done);
    if (ArmedKind == FaultReadError) {
        *done = 0;
        return 0;
    }
    // Half of what the system delivers, as if the file ended there. A read past the end
    // delivers nothing, and a short read of it would be no fault: it is not one.
    if (!FsSystem.Read(file, buffer, count, done)) return 0;
    // Takes the firing back, so FaultFired tells that no fault took place. The count has already
    // passed ArmedAt, so no later read strikes until the next arming.
    if (*done == 0) {
        LockTake(Guard);
        Fired = false;
        LockLeave(Guard);
    }
    *done /= 2;
    return 1;
}
static int FaultyWrite(FsFile file, const void* buffer, uint32_t count, uint32_t* done)
{
    if (!Strike(FaultWrite, nullptr)) return FsSystem.Write(file, buffer, count, done);
    *done = 0;
    return 0;
}
static uint32_t FaultyAttributesGet(FsFolder folder, const char* path)
{
    if (Strike(FaultAttributesGet, path)) return AttrInvalid;
    uint32_t attributes = FsSystem.AttributesGet(folder, path);
    // A failed read stays AttrInvalid, so a link that is already gone is not shown as present.
    if (attributes != AttrInvalid && !ReadOnlyLink.empty() && ReadOnlyLink == path)
        attributes |= AttrReadOnly | AttrReparsePoint;
    return attributes;
}
static int FaultyAttributesSet(FsFolder folder, const char* path, uint32_t attributes)
{
    return Strike(FaultAttributesSet, path) ? 0 : FsSystem.AttributesSet(folder, path, attributes);
}
static int FaultyFileDelete(const char* path)
{
    // Strike comes first so that a refused deletion of the link is counted too. That refusal alone
    // does not set Fired.
    if (Strike(FaultFileDelete, path) || (!ReadOnlyLink.empty() && ReadOnlyLink == path)) return 0;
    return FsSystem.FileDelete(path);
}
static int FaultyFileReplace(const char* from, const char* to)
{
    // Hooks, holds and FaultPath see the destination, not the file that replaces it.
    return Strike(FaultFileReplace, to) ? 0 : FsSystem.FileReplace(from, to);
}
static int FaultyFolderRemove(FsFolder folder, const char* path)
{
    return Strike(FaultFolderRemove, path) ? 0 : FsSystem.FolderRemove(folder, path);
}
static int FaultyIdentityGet(FsFolder folder, const char* path, FileIdentity* identity)
{
    if (Strike(FaultIdentity, path) || !FsSystem.IdentityGet(folder, path, identity)) return 0;
    // Only the two index halves are cleared; the rest of the identity stays as the system gave it.
    if (IdentitiesZero) identity->Index = identity->IndexHigh = 0;
    return 1;
}
static void FaultyClose(FsFile file)
{
    // Erased before the system closes the file, for its handle value may be given out again at
    // once.
    LockTake(Guard);
    OpenFiles.erase(file);
    LockLeave(Guard);
    FsSystem.Close(file);
}
static int FaultyFlush(FsFile file)
{
    return Strike(FaultFlush, nullptr) ? 0 : FsSystem.Flush(file);
}

static int FaultyIdentityIs(FsFolder folder, const char* path, const FileIdentity* identity)
{
    // With every index read as 0 no two files can be told apart, so the answer is -1, as for an
    // injected fault.
    if (Strike(FaultIdentityIs, path) || IdentitiesZero) return -1;
    return FsSystem.IdentityIs(folder, path, identity);
}
static FsFile FaultyDeletableOpen(FsFolder folder, const char* path)
{
    OpenFailedHere = Strike(FaultDeletableOpen, path);
    return OpenFailedHere ? FsNoFile : Opened(FsSystem.DeletableOpen(folder, path), path);
}
static int FaultyOpenStampGet(FsFile file, FileStamp* stamp)
{
    // The temporary string lives until the whole expression ends, so the pointer stays valid
    // throughout Strike.
    return Strike(FaultOpenStamp, FilePath(file).c_str()) ? 0 : FsSystem.OpenStampGet(file, stamp);
}
static int FaultyOpenIdentityGet(FsFile file, FileIdentity* identity)
{
    if (Strike(FaultOpenIdentity, FilePath(file).c_str()) || !FsSystem.OpenIdentityGet(file, identity)) return 0;
    if (IdentitiesZero) identity->Index = identity->IndexHigh = 0;
    return 1;
}
static int FaultyOpenAttributesSet(FsFile file, uint32_t attributes)
{
    return Strike(FaultOpenAttributesSet, nullptr) ? 0 : FsSystem.OpenAttributesSet(file, attributes);
}
static int FaultyOpenCurrentIs(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp)
{
    return Strike(FaultOpenCurrent, path) ? 0 : FsSystem.OpenCurrentIs(file, folder, path, stamp);
}
static int FaultyOpenDelete(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp)
{
    return Strike(FaultOpenDelete, path) ? 0 : FsSystem.OpenDelete(file, folder, path, stamp);
}

static int FaultyOpenLinkIs(FsFile file, FsFolder folder, const char* path)
{
    return Strike(FaultOpenLink, path) ? -1 : FsSystem.OpenLinkIs(file, folder, path);
}
static int FaultyLinkDelete(FsFolder folder, const char* path)
{
    return Strike(FaultLinkDelete, path) ? 0 : FsSystem.LinkDelete(folder, path);
}
static FsFolder FaultyFolderOpen(FsFolder parent, const char* path)
{
    if (Strike(FaultFolderOpen, path)) return FsNoFolder;
    FsFolder folder = FsSystem.FolderOpen(parent, path);
    if (folder != FsNoFolder) {
        LockTake(Guard);
        // The peak is taken under the same lock as the count. Open, open, close, open gives 1, 2,
        // 1, 2 and a most of 2.
        if (++OpenFolders > OpenFoldersMost) OpenFoldersMost = OpenFolders;
        LockLeave(Guard);
    }
    return folder;
}
static void FaultyFolderClose(FsFolder folder)
{
    LockTake(Guard);
    --OpenFolders;
    LockLeave(Guard);
    FsSystem.FolderClose(folder);
}

void FaultInstall()
{
    // Work a run gave up may still be finishing through the layer it was started with.
    PoolOrphansWait();
    for (int& c : Calls) c = 0;
    ArmedKind = FaultKindCount;
    ArmedAt = 0;
    Fired = false;
    FiredPath.clear();
    Hook = nullptr;
    HookPath.clear();
    LockTake(Guard);
    OpenFiles.clear();
    OpenListings = 0;
    OpenFolders = 0;
    OpenFoldersMost = 0;
    ListingFolders.clear();
    Undescribed.clear();
    LockLeave(Guard);
    IdentitiesZero = false;
    ReadOnlyLink.clear();
    {
        std::lock_guard<std::mutex> lock(HoldGuard);
        HoldArmed = Held = HoldReleased = HoldGone = false;
    }
    // Starting from the whole system table leaves any entry not replaced below going straight to
    // the system, and installing twice does not stack wrappers.
    Fs = FsSystem;
    Fs.ListingStart = FaultyListingStart;
    Fs.ListingEnd = FaultyListingEnd;
    Fs.Close = FaultyClose;
    Fs.ListingNext = FaultyListingNext;
    Fs.ReadOpen = FaultyReadOpen;
    Fs.WriteOpen = FaultyWriteOpen;
    Fs.SizeGet = FaultySizeGet;
    Fs.Read = FaultyRead;
    Fs.Write = FaultyWrite;
    Fs.AttributesGet = FaultyAttributesGet;
    Fs.AttributesSet = FaultyAttributesSet;
    Fs.FileDelete = FaultyFileDelete;
    Fs.FileReplace = FaultyFileReplace;
    Fs.FolderRemove = FaultyFolderRemove;
    Fs.IdentityGet = FaultyIdentityGet;
    Fs.IdentityIs = FaultyIdentityIs;
    Fs.DeletableOpen = FaultyDeletableOpen;
    Fs.OpenRefusedIs = FaultyOpenRefusedIs;
    Fs.OpenStampGet = FaultyOpenStampGet;
    Fs.OpenIdentityGet = FaultyOpenIdentityGet;
    Fs.OpenAttributesSet = FaultyOpenAttributesSet;
    Fs.OpenCurrentIs = FaultyOpenCurrentIs;
    Fs.OpenDelete = FaultyOpenDelete;
    Fs.Flush = FaultyFlush;
    Fs.OpenLinkIs = FaultyOpenLinkIs;
    Fs.FolderOpen = FaultyFolderOpen;
    Fs.FolderClose = FaultyFolderClose;
    Fs.LinkDelete = FaultyLinkDelete;
}

void FaultRemove()
{
    // Work still running calls through Fs, so it must end before the table changes. The counts
    // stay readable until the next FaultInstall.
    PoolOrphansWait();
    Fs = FsSystem;
}

void FaultArm(FaultKind kind, int n)
{
    ArmedKind = kind;
    FaultKind counted = (kind == FaultReadError) ? FaultReadShort : kind;
    // With 4 calls counted and n = 2 this is 6: call 5 passes and call 6 fails. An n of 0 names a
    // call already made and never strikes.
    ArmedAt = Calls[counted] + n;
    Fired = false;
}

void FaultHookSet(FaultKind kind, int n, void (*hook)(const std::string& path))
{
    HookKind = (kind == FaultReadError) ? FaultReadShort : kind;
    HookAt = Calls[HookKind] + n;
    // Without this, a path left by FaultHookAtPath would still decide in Strike and the number
    // would be ignored.
    HookPath.clear();
    Hook = hook;
}

// The path must not be empty, since Strike would then go by HookAt. There is one hook at a time:
// setting another replaces it.
void FaultHookAtPath(FaultKind kind, const std::string& path, void (*hook)(const std::string& path))
{
    HookKind = (kind == FaultReadError) ? FaultReadShort : kind;
    HookPath = path;
    Hook = hook;
}

int FaultCalls(FaultKind kind) { return Calls[kind == FaultReadError ? FaultReadShort : kind]; }
bool FaultFired() { return Fired; }
std::string FaultPath() { return FiredPath; }

void FaultHoldAtPath(FaultKind kind, const std::string& path, int milliseconds)
{
    std::lock_guard<std::mutex> lock(HoldGuard);
    HoldKind = (kind == FaultReadError) ? FaultReadShort : kind;
    HoldPath = path;
    HoldMilliseconds = milliseconds;
    HoldArmed = true;
    Held = HoldReleased = HoldGone = false;
}

// Clearing HoldArmed lets a call pass that has not arrived yet; HoldReleased wakes one that waits.
// Held drops only when that thread runs again, so FaultHeldIs may stay true for a moment.
void FaultHoldRelease()
{
    std::lock_guard<std::mutex> lock(HoldGuard);
    HoldArmed = false;
    HoldReleased = true;
    HoldSignal.notify_all();
}

bool FaultHeldIs()
{
    std::lock_guard<std::mutex> lock(HoldGuard);
    return Held;
}

bool FaultHoldDone()
{
    std::lock_guard<std::mutex> lock(HoldGuard);
    return HoldGone;
}

void FaultIdentitiesZero(bool on) { IdentitiesZero = on; }
// Compared byte for byte, so the path must be spelled as the calls spell it, case included.
void FaultReadOnlyLinkSet(const std::string& path) { ReadOnlyLink = path; }

// Entries add up, unlike the read-only link, which is a single path; adding one twice changes
// nothing.
void FaultUndescribedAt(const std::string& path)
{
    LockTake(Guard);
    Undescribed.insert(path);
    LockLeave(Guard);
}

int FaultOpenFiles()
{
    LockTake(Guard);
    int n = (int)OpenFiles.size();
    LockLeave(Guard);
    return n;
}

int FaultOpenListings()
{
    LockTake(Guard);
    int n = OpenListings;
    LockLeave(Guard);
    return n;
}
int FaultOpenFoldersMost()
{
    LockTake(Guard);
    int n = OpenFoldersMost;
    LockLeave(Guard);
    return n;
}
int FaultOpenFolders()
{
    LockTake(Guard);
    int n = OpenFolders;
    LockLeave(Guard);
    return n;
}
