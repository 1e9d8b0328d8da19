// Services of the file-system back ends that only tests use: they set up what a test
// needs (a current directory, a hard link) and say which ANSI code page the system
// speaks. The program itself never calls them.
#pragma once

#include "fs.h"

// The ANSI code page of Config.dat's folders (932 on a Japanese system); 65001 for the
// UTF-8 names of a POSIX system.
int FsCodePageGet(void);

// Makes `path` the process's current directory.
int FsCurrentFolderSet(const char* path);

// Gives the existing file `existing` the second name `newName` (a hard link): both
// names then have one identity.
int FsHardLinkCreate(const char* existing, const char* newName);

// The short (8.3) form of an existing path, a second spelling of the same file or
// folder where the system has short names; 0 where it has none (POSIX), or when the
// form does not fit `size` bytes with its terminator.
int FsShortPathGet(const char* path, char* buffer, uint32_t size);
