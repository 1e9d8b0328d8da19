// The early fill: while the target list is still being assembled, the window forms
// pairs only for the source entries whose pairs are known already, and their
// comparisons wait behind the listing, to fill the workers it leaves idle. Holds whether
// a source folder's pairs are known (null once the list is complete), and the last
// folder said so of, for the entries of one folder come one after the other. The pass's
// thread's alone: no lock.
#include "earlyfill.h"

static struct {
    int (*Known)(const char* folder, size_t length);
    const char* KnownFolder;
} Early;

void EarlyFillOpen(int (*known)(const char* folder, size_t length))
{
    Early.Known = known;
    Early.KnownFolder = nullptr;
}

int EarlyFillOn(void) { return Early.Known != nullptr; }

int PairingKnownIs(const FileEntry* s)
{
    const char* folder = FileEntryFolder(s);
    if (folder == Early.KnownFolder) return 1;
    if (!Early.Known(folder, FileEntryFolderLength(s))) return 0;
    Early.KnownFolder = folder;
    return 1;
}

void EarlyFillEnd(void) { EarlyFillOpen(nullptr); }
