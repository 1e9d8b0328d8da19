// File-system services of TwinPurger: the only way the engine and the settings reach
// the disk. Paths and names are UTF-8 byte strings in Windows form (backslashes between
// names). The Win32 back end converts them to UTF-16 for the wide calls, absolute paths
// in the long-path form (\\?\, \\?\UNC\ for shares), so that neither a code page nor
// the 260-character limit of the plain forms cuts a name; the POSIX back end turns each
// backslash into a slash at the operating-system boundary.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Room of a folder path in the settings and in Config.dat: 259 bytes of the ANSI code
// page and the terminator.
#define PathSize 260
// Room of one name of a listing in UTF-8: the 259 UTF-16 units a Win32 listing record
// holds, each at most three bytes, and the terminator.
#define NameSize (3 * (PathSize - 1) + 1)
// Room of a path at the long-path limit of Win32, 32767 UTF-16 units, in UTF-8 with its
// terminator. A path the system can hold always fits; a longer one is beyond every
// system's reach.
#define LongPathSize (3 * 32767 + 1)

// Attribute bits, with the values of the Win32 listing record.
#define AttrReadOnly 0x1u
#define AttrHidden 0x2u
#define AttrSystem 0x4u
#define AttrDirectory 0x10u
#define AttrArchive 0x20u
#define AttrNormal 0x80u
#define AttrReparsePoint 0x400u
#define AttrInvalid 0xFFFFFFFFu

// One entry of a folder listing: the fields of the Win32 listing record that the
// engine uses.
struct FindRecord {
    char FileName[NameSize];
    uint32_t Attributes;
    uint32_t SizeHigh;
    uint32_t SizeLow;
    // 1 when the system's name has no UTF-8 form (it holds an unpaired surrogate):
    // FileName then shows it with U+FFFD in place of what could not be converted, and
    // names no file, for no path can reach the entry.
    int NameLost;
    // 1 when the system lists the name but cannot describe it (its status cannot be
    // read, as on a FUSE file system that lists a short name it cannot open): the size
    // is then unknown and reads 0, and Attributes hold only what the listing itself
    // told, AttrReparsePoint for a link; never AttrDirectory, for what is not known to
    // be a folder is never walked. The engine lists such an entry all the same.
    int Undescribed;
};

// Identity of a file or folder: the volume and the file's id on Win32 (128 bits where
// the system gives them, else the 64-bit index with IndexHigh 0), device and inode on
// POSIX. An id of 0 (Index and IndexHigh both 0) is unknown: some redirectors and file
// systems without stable ids give it to every file, so it never tells two files apart
// nor names one. Compare identities with FsIdentitySame and FsIdentityDistinct only.
struct FileIdentity {
    uint64_t Volume;
    uint64_t Index;      // the id's low 64 bits
    uint64_t IndexHigh;  // its high 64 bits, 0 where ids have 64 bits
};

// Whether the identity is known: its id is not 0.
int FsIdentityKnown(const FileIdentity* identity);
// 1 when both identities are known and name one file.
int FsIdentitySame(const FileIdentity* a, const FileIdentity* b);
// 1 when both identities are known and name two files. Unknown is neither same nor
// distinct: a caller that needs "two files" must not take it for that.
int FsIdentityDistinct(const FileIdentity* a, const FileIdentity* b);

// What the check just before a deletion compares with the file as it was opened: its
// size and its modification time (100 ns units on Win32, nanoseconds on POSIX).
struct FileStamp {
    uint64_t Size;
    uint64_t Modified;
    // The last change of the file's data or status (POSIX st_ctime, Win32 ChangeTime),
    // which, unlike the modification time, no program can set back; 0 where the file
    // system does not tell it.
    uint64_t Changed;
    uint32_t Names;  // the names the file has (hard links); 0 where that is not told
};

typedef void* FsListing;   // null: no listing
typedef intptr_t FsFile;   // FsNoFile: no file
#define FsNoFile ((FsFile)-1)
// A folder held open, in which names are looked up: the folder that was opened, whatever
// has become of the path it was opened by. FsNoFolder: none, and a path is resolved
// whole, as the system resolves it.
typedef intptr_t FsFolder;
#define FsNoFolder ((FsFolder)-1)

// The back end is a table of routines so that tests can put a fault-injecting layer
// between the engine and the real system.
// Every routine below that takes a `folder` and a `path` takes `path` whole (for the
// layers above and their messages) and, when `folder` is a held folder, looks up only
// the last name of `path` in it: `folder` must be the folder `path` names up to its last
// backslash (a folder path's own final backslash aside), as FsFolderOpen opened it.
// With FsNoFolder the path is resolved whole, as the system resolves it.
struct FsBackend {
    FsListing (*ListingStart)(const char* pattern, FindRecord* record);
    int (*ListingNext)(FsListing listing, FindRecord* record);
    void (*ListingEnd)(FsListing listing);
    FsFile (*ReadOpen)(FsFolder folder, const char* path);
    FsFile (*WriteOpen)(const char* path);
    int (*SizeGet)(FsFile file, uint64_t* size);
    int (*Read)(FsFile file, void* buffer, uint32_t count, uint32_t* done);
    int (*Write)(FsFile file, const void* buffer, uint32_t count, uint32_t* done);
    int (*Flush)(FsFile file);
    void (*Close)(FsFile file);
    uint32_t (*AttributesGet)(FsFolder folder, const char* path);
    int (*AttributesSet)(FsFolder folder, const char* path, uint32_t attributes);
    int (*FileDelete)(const char* path);
    int (*FileReplace)(const char* from, const char* to);
    int (*FolderCreate)(const char* path);
    int (*FolderRemove)(FsFolder folder, const char* path);
    int (*CurrentFolderGet)(char* buffer, uint32_t size);
    int (*IdentityGet)(FsFolder folder, const char* path, FileIdentity* identity);
    int (*AnsiDecode)(const char* ansi, char* text, uint32_t room);
    int (*AnsiEncode)(const char* text, char* ansi, uint32_t room);
    FsFile (*DeletableOpen)(FsFolder folder, const char* path);
    int (*OpenStampGet)(FsFile file, FileStamp* stamp);
    int (*OpenIdentityGet)(FsFile file, FileIdentity* identity);
    int (*OpenAttributesSet)(FsFile file, uint32_t attributes);
    int (*OpenCurrentIs)(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp);
    int (*OpenDelete)(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp);
    int (*IdentityIs)(FsFolder folder, const char* path, const FileIdentity* identity);
    int (*SeekPenaltyGet)(const char* path);
    int (*OpenRefusedIs)(void);
    int (*OpenLinkIs)(FsFile file, FsFolder folder, const char* path);
    int (*LinkDelete)(FsFolder folder, const char* path);
    int (*StampGet)(FsFolder folder, const char* path, FileStamp* stamp, FileIdentity* identity);
    FsFile (*ListedOpen)(FsFolder folder, const char* path);  // null: ReadOpen serves
    FsFolder (*FolderOpen)(FsFolder parent, const char* path);
    void (*FolderClose)(FsFolder folder);
    int (*OpenAttributesGet)(FsFile file, uint32_t* attributes);
};

// The system's own back end (Win32 or POSIX, chosen at build time) and the one in use.
extern const FsBackend FsSystem;
extern FsBackend Fs;

// Starts a listing of the folder and pattern of `pattern` (for example C:\data\*.*)
// and fills `record` with the first entry; null when the folder cannot be listed or
// nothing matches. A name that holds a backslash, which no path can speak, is never
// listed. A folder entry that is a link (a symbolic link, a junction) carries
// AttrReparsePoint whether or not the system shows it as one, and so does a folder entry
// of which that cannot be told: the walks never go through either.
FsListing FsListingStart(const char* pattern, FindRecord* record);
// Fills `record` with the next entry; 0 at the end of the listing or on any failure.
int FsListingNext(FsListing listing, FindRecord* record);
void FsListingEnd(FsListing listing);

// Opens an existing file for reading, other readers allowed, writers kept out.
FsFile FsReadOpen(const char* path);
// FsReadOpen of a file that a listing has just described as a regular file, without
// describing it again: its stamp and identity are read when first asked for, and so
// tell the file as it is at that query. Where the name has come to lead to a FIFO or a
// device since the listing, the open may still succeed, but no read of it waits for a
// writer; a caller that must know what it opened asks for the stamp. Where a layer has
// put its own ReadOpen in place of the system's and left the system's ListedOpen, that
// ReadOpen serves, so that the layer sees every open.
FsFile FsListedOpen(const char* path);
// Creates a file for writing, or cuts an existing one to length 0.
FsFile FsWriteOpen(const char* path);
// The size of an open file as it is now; 0 when it cannot be read.
int FsSizeGet(FsFile file, uint64_t* size);
// Reads up to `count` bytes; `done` receives how many arrived (fewer only at the end
// of the file). Returns 0 on an I/O error.
int FsRead(FsFile file, void* buffer, uint32_t count, uint32_t* done);
// Writes up to `count` bytes at the file's position; `done` receives how many were
// written, which a caller must check, for a full disk may take fewer. Returns 0 on an
// I/O error.
int FsWrite(FsFile file, const void* buffer, uint32_t count, uint32_t* done);
// Forces written data to the disk.
int FsFlush(FsFile file);
void FsClose(FsFile file);

// AttrInvalid when the path does not exist or cannot be read.
uint32_t FsAttributesGet(const char* path);
int FsAttributesSet(const char* path, uint32_t attributes);
// Deletes a file; refuses a read-only one, as Windows does.
int FsFileDelete(const char* path);
// Replaces `to` with `from` in one step (a rename over the old file).
int FsFileReplace(const char* from, const char* to);
int FsFolderCreate(const char* path);
int FsFolderRemove(const char* path);
// The process's current directory, without a trailing separator; 0 when it cannot be
// read or does not fit `size` bytes with its terminator.
int FsCurrentFolderGet(char* buffer, uint32_t size);
// Identity of the file or folder `path` names; 0 when it cannot be opened. A success may
// still give an unknown identity (an id of 0).
int FsIdentityGet(const char* path, FileIdentity* identity);
// Whether `path` names the file or folder of `identity`: 1 when it does, 0 when it
// names another, -1 when it cannot be told (the path cannot be opened, its id is 0, or
// `identity` is unknown). Cheaper than
// FsIdentityGet where the answer is mostly no, as in a walk past every folder.
int FsIdentityIs(const char* path, const FileIdentity* identity);

// The stamp and the identity of the file `path` leads to (through links, as an open
// goes), read without opening it for its data; 0 when they cannot be read. What a caller
// compares with a stamp taken of an open file: the name still leads to that file, as it
// was then.
int FsStampGet(const char* path, FileStamp* stamp, FileIdentity* identity);
// Whether the last write of `stamp` lies so far in the past (over 3 s, beyond the
// coarsest clock of any file system, FAT's 2 s) that a write from now on gives the file
// another stamp, unless its writer sets the time back.
int FsStampSettledIs(const FileStamp* stamp);

// ---- Services on an open file ------------------------------------------------------
// Every routine below takes a file open for reading (FsReadOpen or FsDeletableOpen)
// and keeps no state of its own: what a caller needs to remember of a file (its stamp,
// its identity) it keeps itself, so that files may be handled side by side.

// Opens an existing file for reading and for its deletion through the open file:
// other readers allowed, writers kept out and, where the system has share modes,
// renames and deletions by others too, for as long as it is open. On Win32 a file open
// this way cannot be opened again by anyone who does not allow its deletion.
FsFile FsDeletableOpen(const char* path);
// The size and modification time of an open file.
int FsOpenStampGet(FsFile file, FileStamp* stamp);
// The identity of an open file.
int FsOpenIdentityGet(FsFile file, FileIdentity* identity);
// Sets the attribute bits of an open file (only the read-only bit has a POSIX
// meaning); the file must come from FsDeletableOpen on Win32. Only the bits a program
// may set are written (not the compressed, sparse, encrypted or reparse-point bits,
// which are the file system's own), so that bits read from the file may be put back.
int FsOpenAttributesSet(FsFile file, uint32_t attributes);
// Whether `path`, from which `file` was opened, still leads to that file, unchanged
// since `stamp` was taken of it. On Win32 the share modes of the open keep renames and
// deletions out, and the open file's own size and last-write time are compared with
// the stamp, for Linux programs under Wine and some redirectors ignore share modes.
int FsOpenCurrentIs(FsFile file, const char* path, const FileStamp* stamp);
// Deletes the file `file`, opened from `path` with FsDeletableOpen: 1 when it is
// deleted, which on Win32 happens as the file is closed; 0 when the system refuses (a
// read-only file, as Windows refuses it); -1 when `path` no longer names the file, or
// the file changed since `stamp` was taken of it, and nothing was deleted. Win32
// deletes through the open file, so the file deleted is the one that was read whatever
// happened to its name; POSIX cannot, and checks the name against the open file just
// before it deletes the name. Under Wine the deletion through the open file is one by
// name at the close, which a folder renamed meanwhile turns into none at all: there,
// in a held folder, the name is checked and removed at once, as on POSIX. A file both
// changed and read-only is found changed (-1).
// This check is the target's last: a caller need not ask FsOpenCurrentIs of it first.
int FsOpenDelete(FsFile file, const char* path, const FileStamp* stamp);
// Whether `path`, from which `file` was opened, reached the file through a link in its
// last name: 1 when that name is a link (whether or not the system shows it as one:
// Wine shows a Linux symbolic link as the file it names, and then every deletion of the
// name, by the name or through the open file, takes that file); 0 when the name is the
// file itself; -1 when it cannot be told. Links in the folders above the last name do
// not count: a run reaches its files through held folders, each opened never through a
// link (FsFolderOpen). A caller must never delete through a file opened through a link.
int FsOpenLinkIs(FsFile file, const char* path);

// Deletes the link `path` itself, never what it names; a read-only bit of the link's own
// is cleared first and set again when the deletion fails. 1 when the link is deleted; 0
// when the system refuses; -1 when `path` is no link that the system can remove alone
// (a Linux link under Wine, which every deletion follows), and nothing was changed.
int FsLinkDelete(const char* path);

// ---- Held folders ------------------------------------------------------------------
// A run looks every name up once, in the folder that listed it: each folder is held
// open and the names below it are looked up in it, so that a folder renamed, replaced or
// turned into a link since it was listed never leads an open, a look or a deletion
// anywhere else. Natively a descriptor of the folder (openat, fstatat, unlinkat); on
// Win32 a handle (NtCreateFile relative to it).

// Opens the folder `path` to look names up in. With FsNoFolder as `parent` the path is
// resolved whole, through links, as a user's own choice of folder is; with a held
// `parent` (the folder of `path`'s last name), the last name is opened there and never
// through a link: a link, a junction or any other reparse point there is refused, as
// under Wine a Linux link is, which the system shows as the folder it names. FsNoFolder
// when it cannot be opened.
FsFolder FsFolderOpen(FsFolder parent, const char* path);
void FsFolderClose(FsFolder folder);

// The routines of the same names above, with the last name of `path` looked up in the
// held `folder` (see FsBackend). An open by FsReadOpenIn goes through a link in the last
// name, as FsReadOpen does, for a listed link is compared as the file it names;
// FsListedOpenIn and FsDeletableOpenIn, for files listed as no link, never do.
FsFile FsReadOpenIn(FsFolder folder, const char* path);
FsFile FsListedOpenIn(FsFolder folder, const char* path);
FsFile FsDeletableOpenIn(FsFolder folder, const char* path);
uint32_t FsAttributesGetIn(FsFolder folder, const char* path);
int FsAttributesSetIn(FsFolder folder, const char* path, uint32_t attributes);
int FsIdentityGetIn(FsFolder folder, const char* path, FileIdentity* identity);
int FsIdentityIsIn(FsFolder folder, const char* path, const FileIdentity* identity);
int FsStampGetIn(FsFolder folder, const char* path, FileStamp* stamp, FileIdentity* identity);
int FsLinkDeleteIn(FsFolder folder, const char* path);
int FsOpenCurrentIsIn(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp);
int FsOpenDeleteIn(FsFile file, FsFolder folder, const char* path, const FileStamp* stamp);
int FsOpenLinkIsIn(FsFile file, FsFolder folder, const char* path);
// Removes the empty folder `path` (held `folder` its parent, or FsNoFolder): 1 when it is
// removed; 0 when the system refuses; -1 under Wine, whose listings leave entries out (a
// Linux link that names nothing), when the folder is not empty whatever its listing
// showed: it holds what no listing shows, which is content. Elsewhere a listing shows
// every entry, so a folder found not empty has gained content since: 0. A link is never
// removed, nor what it names.
int FsFolderRemoveIn(FsFolder folder, const char* path);

// The attribute bits of an open file as they are now; 0 when they cannot be read.
int FsOpenAttributesGet(FsFile file, uint32_t* attributes);

// The ANSI code page (932 on the systems TwinPurger was made for; UTF-8 itself on a
// POSIX system) is spoken only by Config.dat. AnsiDecode writes the UTF-8 form of the
// ANSI text `ansi` into `text`, AnsiEncode the ANSI form of the UTF-8 text `text` into
// `ansi`, each with its terminator into `room` bytes; 0 when the text does not fit, is
// not valid in its own encoding, or holds a character the other cannot represent (no
// look-alike is ever put in its place), and the output then holds the empty text.
int FsAnsiDecode(const char* ansi, char* text, uint32_t room);
int FsAnsiEncode(const char* text, char* ansi, uint32_t room);

// Whether the device that holds `path` says that reading from several places at once
// costs seeks (a rotating disk): 1 when it does, 0 when it says it does not, -1 when
// it does not answer (a device without the query). A network file system does not seek,
// whatever lies behind its server: 0 (on Windows a remote drive or a UNC path; natively
// the network and FUSE file system types).
int FsSeekPenaltyGet(const char* path);

// Whether the system keeps share modes (Win32): an open that does not share deletion
// then keeps every other open of the file that would delete it out.
int FsShareModesKeep(void);

// Whether the last open of a file made on the calling thread failed because another
// open of the file does not share it (Win32 share modes): a refusal that the other
// open's close lifts. 0 where the system has no share modes.
int FsOpenRefusedIs(void);

// The last name of `path`, the one after its last backslash (a folder path's own final
// backslash aside), and its `length` in bytes: the name a held folder looks up.
const char* PathLastName(const char* path, size_t* length);

// Whether the path ends with a backslash. In UTF-8 no byte of a character other than
// the backslash itself is 0x5C, so the last byte tells.
int PathBackslashEnds(const char* path);

// Whether the names of `path` from byte `start` on (3 after "C:\", 2 after the two
// backslashes of a share) are all taken literally by the long-path form, which does
// not normalise: the path holds no forward slash, and no name is empty (but the one
// after a final backslash), "." or "..". A name's own trailing dots and spaces count as
// literal, for a listed name may end so and only the literal form reaches it. Such are
// the paths the walks build from listed names; any other path must be made absolute and
// normal by the system's plain forms first. Every back end that speaks the long-path
// form decides by this one rule.
int PathNamesLiteralAre(const char* path, size_t start);
