// The Linux system under Wine, spoken to directly: a Win32 program under Wine is a Linux
// process, and Wine shows a Linux symbolic link as the file or folder it names, with no
// reparse point, and matches names without letter case where no exact match exists.
// Only the Linux system itself tells a link from its file exactly. Each look here is one
// Linux call, with no round trip to the wine server. Win32 back end only.
#pragma once

#include <stdint.h>

#include <windows.h>

// Whether the program runs under Wine on Linux, where the routines below work, and
// whether it runs under Wine at all; asked of the system once.
int LinuxHostIs(void);
int WineHostIs(void);

// The Linux descriptor of the open folder `folder`, a copy of Wine's own that the caller
// closes with LinuxDescriptorClose; -1 when it cannot be had. One round trip to the wine
// server.
int LinuxDescriptorOf(HANDLE folder);
void LinuxDescriptorClose(int descriptor);

// What the Linux system says of the name `name` (UTF-8, exactly as listed) in the
// folder of `descriptor`, the name itself and not what a link names.
struct LinuxEntry {
    int Link;       // a symbolic link
    int Folder;     // a folder (never a link)
    uint64_t Inode;
};
// 1 when the name is there and `entry` is filled; 0 when it is not, or cannot be looked
// up (a name that Wine gives in another form than the Unix one).
int LinuxEntryLook(int descriptor, const char* name, LinuxEntry* entry);

// Removes the name `name` of the folder of `descriptor` itself: the file, or with
// `folder` the empty folder, that the name is now, never what a link names. 1 when it is
// gone; -1 when the folder is not empty; 0 when the system refuses.
int LinuxEntryRemove(int descriptor, const char* name, int folder);

// The device and inode of the open file or folder `h`, as the Linux system numbers them:
// the identity of every handle of the process under Wine on Linux, where Wine's own
// (FileIdInfo) costs a round trip through its mount manager and gives one volume to all
// the subvolumes of a mount. 0 when it cannot be had.
int LinuxHandleIdentityGet(HANDLE h, uint64_t* device, uint64_t* inode);
