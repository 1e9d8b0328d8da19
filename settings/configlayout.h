// Where each field of the settings record lies in Config.dat: the file is the record's
// regions one after the other with nothing between them, in the record's own order, so
// a field's offset in the file is its offset in the record, which the asserts check.
// For programs that read or write the file's bytes themselves (tests, fuzz programs).
#pragma once

#include <stddef.h>

#include "settings.h"

#define ConfigSourceOffset 0     // SlotCount cells of PathSize bytes each
#define ConfigTargetOffset 2600  // the same
#define ConfigSlotOffset 5200    // 32-bit little-endian integers from here on
#define ConfigDeleteFilesOffset 5204
#define ConfigSearchSubfoldersOffset 5208
#define ConfigDeleteEmptyOffset 5212
#define ConfigWindowXOffset 5216
#define ConfigWindowYOffset 5220

static_assert(offsetof(SettingsRecord, SourceFolders) == ConfigSourceOffset, "Config.dat layout");
static_assert(offsetof(SettingsRecord, TargetFolders) == ConfigTargetOffset, "Config.dat layout");
static_assert(offsetof(SettingsRecord, SlotIndex) == ConfigSlotOffset, "Config.dat layout");
static_assert(offsetof(SettingsRecord, DeleteFiles) == ConfigDeleteFilesOffset, "Config.dat layout");
static_assert(offsetof(SettingsRecord, SearchSubfolders) == ConfigSearchSubfoldersOffset, "Config.dat layout");
static_assert(offsetof(SettingsRecord, DeleteEmptyFolders) == ConfigDeleteEmptyOffset, "Config.dat layout");
static_assert(offsetof(SettingsRecord, WindowX) == ConfigWindowXOffset, "Config.dat layout");
static_assert(offsetof(SettingsRecord, WindowY) == ConfigWindowYOffset, "Config.dat layout");
static_assert(sizeof(SettingsRecord) == ConfigFileSize, "Config.dat layout");
