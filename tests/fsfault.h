// A fault-injecting layer over the system's file-system back end: fails the n-th call
// of a kind, or runs a hook just before it (to change a file between its listing and
// its comparison, say). Installed into the back-end table for one test at a time.
#pragma once

#include <string>

enum FaultKind {
    FaultListingStart,
    FaultListingNext,
    FaultReadOpen,
    FaultWriteOpen,
    FaultSize,
    FaultReadShort,  // a read that delivers half of what was asked, and says it succeeded
    FaultReadError,  // a read that fails
    FaultWrite,
    FaultAttributesGet,
    FaultAttributesSet,
    FaultFileDelete,
    FaultFileReplace,
    FaultFolderRemove,
    FaultIdentity,
    FaultIdentityIs,        // fails as "cannot be told" (-1)
    FaultDeletableOpen,
    FaultOpenStamp,
    FaultOpenIdentity,
    FaultOpenAttributesSet,
    FaultOpenCurrent,       // fails as "the file is no longer the one opened" (0)
    FaultOpenDelete,        // fails as a refusal by the system (0)
    FaultFlush,
    FaultOpenLink,          // fails as "cannot be told" (-1)
    FaultLinkDelete,        // fails as a refusal by the system (0)
    FaultFolderOpen,        // a held folder that cannot be opened
    FaultKindCount
};

const char* FaultName(FaultKind kind);

// Puts the layer in place and forgets earlier arming; FaultRemove puts the system back.
void FaultInstall();
void FaultRemove();
// The n-th call (from 1, counted from now) of `kind` fails. Reads count for both read
// kinds: arming FaultReadShort or FaultReadError picks how the n-th read fails.
void FaultArm(FaultKind kind, int n);
// Runs `hook` with the call's path (empty for calls on an open file that take none)
// just before the n-th call of `kind`; the call itself then goes through.
void FaultHookSet(FaultKind kind, int n, void (*hook)(const std::string& path));
// The same just before the first call of `kind` (counted from now) with `path`: a point
// that does not depend on the order in which the run's workers make their calls.
void FaultHookAtPath(FaultKind kind, const std::string& path, void (*hook)(const std::string& path));
// Holds the first call of `kind` (counted from now) with `path` for up to `milliseconds`
// before it goes through: a device that sleeps, a share gone away. Reads carry the path
// their file was opened with. FaultHoldRelease lets a held call go at once, and every
// later one; FaultHeldIs tells whether a call is held now, FaultHoldDone whether the
// held call has gone through (it returned to its caller's code).
void FaultHoldAtPath(FaultKind kind, const std::string& path, int milliseconds);
void FaultHoldRelease();
bool FaultHeldIs();
bool FaultHoldDone();
// From now on every listing delivers the entry `path` (its folder's path and its name)
// undescribed, as a system does that lists a name whose status it cannot read: the
// size unknown, and of the attributes only the reparse point kept. Forgotten at
// FaultInstall.
void FaultUndescribedAt(const std::string& path);
// Shows the entry `path`, a symbolic link the test made, as Windows shows a link that has
// a read-only bit of its own: listed and read with AttrReadOnly and AttrReparsePoint,
// and its deletion by name refused, as DeleteFileW refuses it; FsLinkDelete, which
// clears the link's own bit first, goes through to the system. Empty: no such link.
void FaultReadOnlyLinkSet(const std::string& path);
// Makes every identity the layer reads (of a path or of an open file) read as an id of
// 0 while on, as on a file system without stable ids: the reads succeed.
void FaultIdentitiesZero(bool on);
// Files and listings the layer has seen opened and not yet closed since FaultInstall:
// after every run, cancelled or not, both must be 0 once the run's work is done.
int FaultOpenFiles();
int FaultOpenListings();
// Held folders (FsFolderOpen) the layer has seen opened and not yet closed: 0 too.
int FaultOpenFolders();
// The most held folders open at once since FaultInstall.
int FaultOpenFoldersMost();

// Calls of `kind` made since FaultInstall, and whether the armed fault has fired.
int FaultCalls(FaultKind kind);
bool FaultFired();
// The path of the call at which the fault fired.
std::string FaultPath();
