// An in-memory file system for the fuzz programs: a tree of folders and files that
// lives in the process alone and answers the file-system services as the Win32 back end
// answers them on a Japanese Windows system.
//
// It is the system back end of the programs it is linked into: memfs.cpp defines
// FsSystem and Fs itself, so the POSIX back end is not linked and no call of the
// engine or the settings can reach the disk, whatever paths they are given.
//
// What it holds to, as the wide calls of Windows do:
// - Names are UTF-8 and may hold any character, an unpaired surrogate too (written as
//   its three bytes, ED A0 80 to ED BF BF): a listing shows that as U+FFFD and marks
//   the name lost, and no path reaches it, for a path must be valid UTF-8.
// - Paths: "X:\..." whose names hold no "/", no "." or ".." and no empty name before
//   the last is taken literally (the long-path form); anything else is made absolute
//   and normal first: "\..." on the current drive, anything else relative to the
//   current folder; '\' and '/' separate; empty segments and "." vanish, ".." goes up
//   (lexically, never above a drive's root); a segment that ends with one period loses
//   it, and the last segment loses its trailing periods and blanks unless the path ends
//   with a separator. "\\" paths (UNC, device) do not exist here.
// - Limits: a path of more than 32767 UTF-16 units in the long-path form fails; names
//   hold 1 to 255 units.
// - Names compare with ASCII letters folded and every other byte exact; one folder
//   never holds two names that compare equal.
// - The ANSI code page is 932 (through iconv), used only by AnsiDecode and AnsiEncode.
// - Listings take a snapshot of the folder at their start; "." and ".." come first in
//   every folder but a drive's root; "*" and "?" match characters, ASCII case aside,
//   and a pattern ending with ".*" also matches names without a dot ("*.*" matches
//   every name).
// - Share modes of the Win32 back end: a file open for reading can be opened for
//   reading again but not for writing, one open for writing only for writing; an open
//   file cannot be deleted, renamed or replaced. A file opened for its deletion
//   (FsDeletableOpen) only when nothing else holds it open, and then nobody else can
//   open it; deleted through that handle, it goes as the handle closes.
// - A read-only file cannot be deleted, replaced or opened for writing, and neither can
//   a hidden or system file be cut by an open for writing; a read-only folder cannot be
//   removed, nor can the current folder.
//
// - Symbolic links, as the POSIX back end shows them: a link is an entry of its own
//   that holds a path; a listing reports it like what the path names now (a file with
//   its size and attributes, or a folder), marked with AttrReparsePoint, and a link
//   that names nothing as a file of size 0 with AttrArchive and AttrReparsePoint. Every
//   service that takes a path follows links, in every name of it, as the system's own
//   calls do (opening, attributes, identities, a listing's folder, the look before a
//   deletion through a handle), but deleting a file by its name deletes the link
//   itself, a folder cannot be removed through a link, and the last look of a deletion
//   through a handle (FsOpenDelete) takes the name itself, which a link never is. A
//   chain of more than 40 links names nothing. There are no hard links: a node is one
//   name of one file.
//
// Every service holds one lock for its whole course, as the system's own calls are
// atomic to their callers: the run's workers list and read while its thread deletes.
//
// A call with a file or listing that was never opened or is closed already is a fault
// of the caller and ends the process at once, so that a fuzz run reports it; a call
// that Windows would refuse (reading a file opened for writing, say) fails with 0.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "../../platform/fs.h"

struct MemNode {
    std::string Name;
    int Parent;             // -1 for a drive's root
    int Folder;             // 1 folder, 0 file
    int Alive;              // 0 once deleted or removed
    char Drive;             // 'A' to 'Z'
    uint32_t Attributes;    // read-only, hidden, system and archive bits as set
    std::string Content;    // a file's bytes
    std::vector<int> Children;  // ids of the live entries of a folder, in listing order
    int Link = 0;           // 1: a symbolic link (Folder 0, no content), naming LinkTo
    std::string LinkTo;     // a link's path, followed whenever the link is
};

// Every node made since the last reset; a node's id is its index and is never reused.
extern std::vector<MemNode> MemNodes;
extern const FsBackend MemFsTable;

// Starts over with the drives C: and D:, both empty, and C:\ as the current folder;
// every open file and listing is forgotten.
void MemFsReset(void);
// Forgets everything and gives its memory back, until the next reset.
void MemFsRelease(void);
// The root folder of a drive, -1 when there is no such drive.
int MemFsDriveRoot(char drive);
// Adds a folder or a file to folder `parent`; -1 when the parent is no live folder,
// the name is not one Windows can hold, or the folder already has an entry of that
// name. No path limit applies: trees deeper than paths can reach are made this way.
int MemFsChildAdd(int parent, const std::string& name, int folder, const std::string& content, uint32_t attributes);
// Adds a symbolic link naming the path `to` (which need not name anything) to folder
// `parent`; -1 as MemFsChildAdd.
int MemFsLinkAdd(int parent, const std::string& name, const std::string& to);
// The live entry of folder `parent` whose name equals `name`, -1 when there is none.
int MemFsChildFind(int parent, const std::string& name);
// The node a path names under the rules of every service above, links followed to the
// file or folder they name; -1 when it names none.
int MemFsResolve(const char* path);
// The node a link leads to (a node that is no link, itself), -1 when it leads nowhere.
int MemFsFollow(int node);
// The full path of a node: "C:\" for a root, "C:\a\b" below it (any length).
std::string MemFsPath(int node);
// Makes a live folder the current folder; 0 when it is none.
int MemFsCurrentSet(int node);
// Files and listings opened and not yet closed.
int MemFsOpenCount(void);
// Whether a name could be held by a folder: 1 to 255 UTF-16 units of characters (an
// unpaired surrogate among them), not "." or "..", no control character nor any of
// <>:"/\|?*, no period or blank at its end.
int MemFsNameValid(const std::string& name);
// Equality of two names: ASCII letters folded, every other byte exact.
int MemFsNameEqual(const std::string& a, const std::string& b);
// Whether node `node` is `ancestor` or lies below it.
int MemFsWithin(int node, int ancestor);
// Whether two states of one node agree in everything: name, place, kind, life,
// attributes, content, entries and the path a link holds.
int MemNodeSame(const MemNode& a, const MemNode& b);
