// The settings record: everything TwinPurger remembers from one start to the next, and
// its file Config.dat in the current directory, rewritten after every change.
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

// The one record of the process, read and written by the main window's thread only.
extern SettingsRecord Settings;

// One region of memory written to or read from a file; a null start or a length of 0
// ends a list of them.
struct SettingsRegion {
    void* Start;
    uint32_t Length;
};

// The regions of Config.dat in file order: 5224 bytes in all.
extern const SettingsRegion SettingsRegions[];
#define ConfigFileName "Config.dat"
#define ConfigFileSize 5224

// Writes the regions to the named file; 0 after the "■FileSave" message.
int FileSave(const char* name, const SettingsRegion* regions);
// Reads the regions from the named file; 0 when not all arrived. Never reports.
int FileLoad(const char* name, const SettingsRegion* regions);
// Loads Config.dat into the record; 0 when not all of it arrived, which leaves the
// rest of the record as it was. Either way the slot index then names a slot and every
// folder cell holds its terminator.
int ConfigLoad(void);
// Saves the record to Config.dat; 0 after the "■FileSave" message.
int ConfigSave(void);
// Mode 0 is ConfigLoad, mode 1 ConfigSave; any other mode does nothing and returns 0.
int ConfigFile(int mode);

// A pending position change of the main window: its new left and top edges and the
// flags word of the change (the platform's SWP_ bits).
struct WindowPos {
    int32_t X;
    int32_t Y;
    uint32_t Flags;
};
#define WindowPosMoveOnly 0x1u  // SWP_NOSIZE and no other flag: a pure move

// Records a pure move in WindowX and WindowY and saves; returns the save's result.
// Every other change is left alone and gives 1.
int WindowPosSave(const WindowPos* windowPos);
