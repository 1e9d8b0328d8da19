// The settings record and Config.dat: a plain image of the record's regions, written
// one after the other, with no header.
#include "settings.h"

#include <stdio.h>
#include <string.h>

#include "../feedback/feedback.h"

SettingsRecord Settings;

const SettingsRegion SettingsRegions[] = {
    {Settings.SourceFolders, sizeof Settings.SourceFolders},
    {Settings.TargetFolders, sizeof Settings.TargetFolders},
    {&Settings.SlotIndex, 4},
    {&Settings.DeleteFiles, 4},
    {&Settings.SearchSubfolders, 4},
    {&Settings.DeleteEmptyFolders, 4},
    {&Settings.WindowX, 8},  // WindowX and WindowY
    {nullptr, 0},
};

static int FileSaveFail(const char* name)
{
    return MessageShow("■FileSave", "ファイルの書き込みに失敗しました。\n%s", name ? name : "");
}

// The record goes to a temporary file beside the named one, which then replaces the
// old file in one step: a save that fails part-way leaves the earlier file whole
// instead of a truncated one.
int FileSave(const char* name, const SettingsRegion* regions)
{
    if (!name || !name[0] || !regions) return FileSaveFail(name);
    char temporary[PathSize];
    if (snprintf(temporary, sizeof temporary, "%s.tmp", name) >= (int)sizeof temporary) return FileSaveFail(name);

    FsFile file = FsWriteOpen(temporary);
    if (file == FsNoFile) return FileSaveFail(name);
    int ok = 1;
    for (const SettingsRegion* r = regions; ok && r->Start && r->Length; ++r) {
        uint32_t done = 0;
        ok = FsWrite(file, r->Start, r->Length, &done) && done == r->Length;
    }
    if (ok) ok = FsFlush(file);
    FsClose(file);
    if (ok) ok = FsFileReplace(temporary, name);
    if (!ok) {
        FsFileDelete(temporary);
        return FileSaveFail(name);
    }
    return 1;
}

int FileLoad(const char* name, const SettingsRegion* regions)
{
    if (!name || !name[0] || !regions) return 0;
    FsFile file = FsReadOpen(name);
    if (file == FsNoFile) return 0;
    for (const SettingsRegion* r = regions; r->Start && r->Length; ++r) {
        uint32_t done = 0;
        if (!FsRead(file, r->Start, r->Length, &done) || done != r->Length) {
            FsClose(file);
            return 0;
        }
    }
    FsClose(file);
    return 1;
}

// What the rest of the program relies on: a slot index that names a slot, and a
// terminator within every folder cell.
static void SettingsLimit(void)
{
    if (Settings.SlotIndex < 0 || Settings.SlotIndex >= SlotCount) Settings.SlotIndex = 0;
    for (int n = 0; n < SlotCount; ++n) {
        if (!memchr(Settings.SourceFolders[n], 0, PathSize)) Settings.SourceFolders[n][PathSize - 1] = 0;
        if (!memchr(Settings.TargetFolders[n], 0, PathSize)) Settings.TargetFolders[n][PathSize - 1] = 0;
    }
}

int ConfigLoad(void)
{
    int loaded = FileLoad(ConfigFileName, SettingsRegions);
    SettingsLimit();
    return loaded;
}

int ConfigSave(void) { return FileSave(ConfigFileName, SettingsRegions); }

int ConfigFile(int mode)
{
    if (mode == 0) return ConfigLoad();
    if (mode == 1) return ConfigSave();
    return 0;
}

int WindowPosSave(const WindowPos* windowPos)
{
    if (windowPos->Flags != WindowPosMoveOnly) return 1;
    Settings.WindowX = windowPos->X;
    Settings.WindowY = windowPos->Y;
    return ConfigSave();
}
