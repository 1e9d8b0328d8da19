// The early fill of the window of pairs compared ahead (compareahead.cpp): while the
// target list is still being assembled, the window forms pairs only for the source
// entries whose folder has every target folder of its path in the list. Only the pass's
// thread calls these.
#pragma once

#include <stddef.h>

#include "filelist.h"

// Starts the early fill with `known` (FolderSearchFoldedDone), which tells whether a
// source folder's target folders are all listed; null: the target list is complete.
void EarlyFillOpen(int (*known)(const char* folder, size_t length));
// Whether the target list is still being assembled: the pairs formed are limited.
int EarlyFillOn(void);
// Whether the pair of source entry `s` is known while the target list is assembled.
int PairingKnownIs(const FileEntry* s);
// The target list is complete: every source entry may be paired.
void EarlyFillEnd(void);
