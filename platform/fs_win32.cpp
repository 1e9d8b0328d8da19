// Win32 back end of the file-system services: the table of the wide calls, whose
// services live in the files named by what they serve (fs_win32.h lists them).
#include "fs_win32.h"

// Both tables are filled by constant initialisation, so they are ready before any
// other code of the process runs.
#define Win32Table                                                                         \
    {                                                                                      \
        Win32ListingStart, Win32ListingNext, Win32ListingEnd, Win32ReadOpen, Win32WriteOpen, \
            Win32SizeGet, Win32Read, Win32Write, Win32Flush, Win32Close, Win32AttributesGet, \
            Win32AttributesSet, Win32FileDelete, Win32FileReplace, Win32FolderCreate,      \
            Win32FolderRemove, Win32CurrentFolderGet, Win32IdentityGet, Win32AnsiDecode,   \
            Win32AnsiEncode, Win32DeletableOpen, Win32OpenStampGet, Win32OpenIdentityGet,  \
            Win32OpenAttributesSet, Win32OpenCurrentIs, Win32OpenDelete, Win32IdentityIs,  \
            Win32SeekPenaltyGet, Win32OpenRefusedIs, Win32OpenLinkIs, Win32LinkDelete,     \
            Win32StampGet, Win32ReadOpen, Win32FolderOpen, Win32FolderClose,               \
            Win32OpenAttributesGet,                                                        \
    }

const FsBackend FsSystem = Win32Table;
FsBackend Fs = Win32Table;
