// The settings record: everything TwinPurger remembers from one start to the next.
#pragma once

#include <stdint.h>

#include "../platform/fs.h"

#define SlotCount 10

struct SettingsRecord {
    char SourceFolders[SlotCount][PathSize];  // empty, or a folder ending with a backslash
    char TargetFolders[SlotCount][PathSize];
    int32_t SlotIndex;           // the selected slot, 0 to 9
    int32_t DeleteFiles;         // flags: nonzero means on
    int32_t SearchSubfolders;
    int32_t DeleteEmptyFolders;
    int32_t WindowX;             // WindowX and WindowY lie together: one region of the file
    int32_t WindowY;
};

extern SettingsRecord Settings;
