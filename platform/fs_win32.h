// What the files of the Win32 back end share, and no other file sees: the wide form of a
// path, the held folder, the opens and looks that several services make, and the
// services of the table (fs_win32.cpp), each in the file named by what it serves.
#pragma once

#include "fs.h"

#include <windows.h>
#include <winternl.h>

// ---- Paths (paths_win32.cpp) -----------------------------------------------------

// The wide form of a path: in Inline when it fits, else in a heap block of its own, so
// that a service allocates only for a path longer than the plain forms allow.
struct WidePath {
    wchar_t* Text;  // Inline or the heap block
    wchar_t Inline[MAX_PATH + 16];
};

// Fills `wide` with the form of `path` for the wide calls: an absolute path in the
// long-path form; a relative path, or one whose names the long-path form would take
// too literally, first made absolute and normal by the system (as the plain forms
// would), then in the long-path form. 0 when the path is no valid UTF-8, for then it
// names no file at all.
int WidePathMake(const char* path, WidePath* wide);
void WidePathFree(WidePath* wide);
// Both paths' wide forms, for a call that takes two; 0, with neither to free, when
// either cannot be made.
int WidePathPairMake(const char* first, const char* second, WidePath* firstWide, WidePath* secondWide);

// ---- Opens (relativeopen_win32.cpp) ----------------------------------------------

// A held folder: its handle, in which names are opened (NtCreateFile relative to it),
// and under Wine on Linux its Linux descriptor, in which they are looked at exactly.
struct Win32Folder {
    HANDLE Handle;
    int Linux;  // -1 where the host is no Linux under Wine
};

// The last name of `path`: in UTF-8 with its terminator in `utf8` (NameSize bytes), and
// with LastNameMake in UTF-16 in `wide` (PathSize units) too, `bytes` long; 0 when it has
// no such form. The Linux system takes the UTF-8 form alone.
int LastNameCopy(const char* path, char* utf8);
int LastNameMake(const char* path, char* utf8, wchar_t* wide, USHORT* bytes);

// Opens the last name of `path` in the held `folder`, the name exactly as given (no
// letter case folded, no trailing dot or space dropped): the handle, or
// INVALID_HANDLE_VALUE with `status` saying why. `utf8` receives the name.
HANDLE RelativeOpen(FsFolder folder, const char* path, ACCESS_MASK access, ULONG share, ULONG options,
                    char* utf8, NTSTATUS* status);

// Opens the last name of `path` in the held `folder` itself, not what a link there
// names, with `access` and every sharing, for a look or a change of its attributes; the
// Linux system's say on a link is in `link`.
HANDLE ItemOpen(FsFolder folder, const char* path, ACCESS_MASK access, ULONG options, int* link);

// Opens a file or folder for the queries of its identity only; backup semantics let
// the same call open a folder as well as a file.
HANDLE IdentityOpen(const char* path);

// Whether the open `h` shows a reparse point: a link, a junction, or another of the
// system's own; -1 when it cannot be told.
int HandleReparseIs(HANDLE h);

// Reads the 64-bit index of the open `h` (FileInternalInformation); 0 when it cannot.
int InternalIndexGet(HANDLE h, uint64_t* index);

// Whether the open `h`, reached by the last name `name` of the held `folder`, is that
// name's own entry and no link, as the Linux system tells (Wine opens through a Linux
// link whatever the flags): 1 when it is, 0 when the name is a link, or leads to
// another entry now, or cannot be looked at. Where the host is no Linux, 1.
int LinuxOwnIs(FsFolder folder, const char* name, HANDLE h);

// ---- Open files (openfile_win32.cpp) ---------------------------------------------

// Writes the settable bits of `attributes` (times of 0 leave the file's times alone; no
// bits at all are asked for as the normal attribute, for 0 would leave the bits alone).
int BasicAttributesPut(HANDLE h, DWORD attributes);

// ---- Identities (identity_win32.cpp) ---------------------------------------------

// The identity of an open file or folder; an id of 0 stays 0 (unknown). Under Wine on
// Linux every identity is the Linux device and inode, and only that: an identity of the
// other form would make one file two.
int HandleIdentityGet(HANDLE h, FileIdentity* identity);

// ---- Links (links_win32.cpp) -----------------------------------------------------

// The object name of an open file or folder, without a trailing backslash, in a heap
// block; null when the system does not tell it.
wchar_t* ObjectNameTake(HANDLE h);

// Whether the open `item`, listed as `name` in the folder of object name `folderName`,
// was reached through a link: 1 when it was, 0 when it is the entry itself, -1 when its
// name is not told. Both compare exactly, letter case included: a Linux tree may hold
// two folders, or two names, that differ in case only, one a link into the other.
int ItemLinkIs(const wchar_t* folderName, HANDLE item, const wchar_t* name);

// ---- The services of the table, by file --------------------------------------------

// paths_win32.cpp
int Win32CurrentFolderGet(char* buffer, uint32_t size);

// listing_win32.cpp
FsListing Win32ListingStart(const char* pattern, FindRecord* record);
int Win32ListingNext(FsListing listing, FindRecord* record);
void Win32ListingEnd(FsListing listing);

// relativeopen_win32.cpp
FsFile Win32ReadOpen(FsFolder folder, const char* path);
FsFile Win32WriteOpen(const char* path);
FsFile Win32DeletableOpen(FsFolder folder, const char* path);
int Win32OpenRefusedIs(void);
FsFolder Win32FolderOpen(FsFolder parent, const char* path);
void Win32FolderClose(FsFolder folder);

// openfile_win32.cpp
int Win32SizeGet(FsFile file, uint64_t* size);
int Win32Read(FsFile file, void* buffer, uint32_t count, uint32_t* done);
int Win32Write(FsFile file, const void* buffer, uint32_t count, uint32_t* done);
int Win32Flush(FsFile file);
void Win32Close(FsFile file);
int Win32OpenStampGet(FsFile file, FileStamp* stamp);
int Win32OpenAttributesSet(FsFile file, uint32_t attributes);
int Win32OpenAttributesGet(FsFile file, uint32_t* attributes);
int Win32OpenCurrentIs(FsFile file, FsFolder, const char*, const FileStamp* stamp);
int Win32OpenDelete(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp);

// names_win32.cpp
uint32_t Win32AttributesGet(FsFolder folder, const char* path);
int Win32AttributesSet(FsFolder folder, const char* path, uint32_t attributes);
int Win32FileDelete(const char* path);
int Win32FileReplace(const char* from, const char* to);
int Win32FolderCreate(const char* path);
int Win32FolderRemove(FsFolder folder, const char* path);

// identity_win32.cpp
int Win32IdentityGet(FsFolder folder, const char* path, FileIdentity* identity);
int Win32IdentityIs(FsFolder folder, const char* path, const FileIdentity* identity);
int Win32OpenIdentityGet(FsFile file, FileIdentity* identity);
int Win32StampGet(FsFolder folder, const char* path, FileStamp* stamp, FileIdentity* identity);

// links_win32.cpp
int Win32OpenLinkIs(FsFile file, FsFolder folder, const char* path);
int Win32LinkDelete(FsFolder folder, const char* path);

// codepage_win32.cpp
int Win32AnsiDecode(const char* ansi, char* text, uint32_t room);
int Win32AnsiEncode(const char* text, char* ansi, uint32_t room);

// seekpenalty_win32.cpp
int Win32SeekPenaltyGet(const char* path);
