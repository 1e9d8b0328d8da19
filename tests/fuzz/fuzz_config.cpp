// Fuzzing of Config.dat. The input is the file, of any length. The program loads it as
// the main window does when it opens, shows the current slot and the options and saves
// as the window's start-up does (MainInitialise and SlotShow of ui/main.cpp, Win32 code
// that this native build cannot link, read the same fields in the same order and show
// the same prompts of ui/texts.h), runs the loaded folder pair of the current slot over
// a small tree (whatever bytes the roots hold, turned from code page 932 into UTF-8 as
// RunPress does) with the run's worker pool on, and saves once more.
//
// Checked: the record holds what the file supplied, zeros after a short file, with a
// slot index from 0 to 9 and a terminator in every folder cell; the load succeeds
// exactly when the file holds all 5224 bytes; the start-up reads stay within the cells;
// a run changes nothing of the record, leaves no file or listing open and no list
// behind, changes nothing when it is refused or when both roots name one folder, and
// leaves Config.dat alone; every save writes the record's 5224-byte image and leaves no
// temporary file.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../feedback/feedback.h"
#include "../../engine/pool.h"
#include "../../engine/run.h"
#include "../../settings/configlayout.h"
#include "../../settings/settings.h"
#include "../../ui/texts.h"
#include "../display_double.h"
#include "fuzzcheck.h"
#include "memfs.h"

// What the main window would put on its controls at start-up.
struct StartupView {
    char SourceCaption[PathSize];
    char TargetCaption[PathSize];
    int Boxes[3];
};

static int WorkFolder;

static void FileAdd(int folder, const char* name, const char* content)
{
    Check(MemFsChildAdd(folder, name, 0, content, AttrArchive) >= 0);
}

static int FolderAdd(int folder, const char* name)
{
    int id = MemFsChildAdd(folder, name, 1, "", 0);
    Check(id >= 0);
    return id;
}

// C:\work\ holds Config.dat and is the current folder; C:\src\ and C:\dst\ are a small
// folder pair with equal, different, Japanese and empty entries.
static void TreeMake(const uint8_t* data, size_t size)
{
    MemFsReset();
    int c = MemFsDriveRoot('C');
    WorkFolder = FolderAdd(c, "work");
    Check(MemFsChildAdd(WorkFolder, ConfigFileName, 0, std::string((const char*)data, size), AttrArchive) >= 0);
    Check(MemFsCurrentSet(WorkFolder));

    int src = FolderAdd(c, "src");
    FileAdd(src, "a.txt", "same");
    FileAdd(src, "B.TXT", "one");
    FileAdd(src, "ソ.txt", "so");
    int sub = FolderAdd(src, "sub");
    FileAdd(sub, "c.txt", "deep");
    FolderAdd(src, "empty");

    int dst = FolderAdd(c, "dst");
    FileAdd(dst, "A.txt", "same");
    FileAdd(dst, "b.txt", "two");
    FileAdd(dst, "ソ.txt", "so");
    sub = FolderAdd(dst, "SUB");
    FileAdd(sub, "C.TXT", "deep");
    FolderAdd(dst, "empty");
    FolderAdd(FolderAdd(dst, "chain"), "ソ");
}

static std::string RecordImage(void)
{
    std::string image;
    for (const SettingsRegion* r = SettingsRegions; r->Start && r->Length; ++r)
        image.append((const char*)r->Start, r->Length);
    return image;
}

static int32_t Int32At(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | (unsigned char)bytes[at + (size_t)i];
    return (int32_t)v;
}

// The record after the load: the file's bytes, zeros where a short file ends, then the
// two limits the rest of the program relies on.
static void LoadCheck(const std::string& stored)
{
    std::string now = RecordImage();
    Check(now.size() == ConfigFileSize);
    for (int n = 0; n < 2 * SlotCount; ++n) {
        const char* cell = now.data() + (size_t)n * PathSize;
        const char* was = stored.data() + (size_t)n * PathSize;
        Check(memchr(cell, 0, PathSize) != nullptr);
        // A cell that held a terminator keeps every byte; one that held none keeps all
        // but its last.
        size_t kept = memchr(was, 0, PathSize) ? PathSize : PathSize - 1;
        Check(memcmp(cell, was, kept) == 0);
    }
    int32_t slot = Int32At(stored, ConfigSlotOffset);
    Check(Settings.SlotIndex >= 0 && Settings.SlotIndex < SlotCount);
    if (slot >= 0 && slot < SlotCount) Check(Settings.SlotIndex == slot);
    Check(memcmp(now.data() + ConfigDeleteFilesOffset, stored.data() + ConfigDeleteFilesOffset,
                 ConfigFileSize - ConfigDeleteFilesOffset) == 0);
}

static std::string ConfigContent(void)
{
    int id = MemFsChildFind(WorkFolder, ConfigFileName);
    Check(id >= 0);
    return MemNodes[id].Content;
}

static void SaveCheck(void)
{
    Check(ConfigFile(1) == 1);
    std::string saved = ConfigContent();
    Check(saved.size() == ConfigFileSize);
    Check(saved == RecordImage());
    Check(MemFsChildFind(WorkFolder, ConfigFileName ".tmp") < 0);
}

// The start-up of the main window after the load: the slot's folders on the two
// buttons (or their prompts), the three boxes, the save, and the move to the stored
// position, which the program makes itself and therefore does not record.
static void StartupShow(StartupView* view)
{
    const char* source = Settings.SourceFolders[Settings.SlotIndex];
    const char* target = Settings.TargetFolders[Settings.SlotIndex];
    snprintf(view->SourceCaption, PathSize, "%s", source[0] ? source : SourcePrompt);
    snprintf(view->TargetCaption, PathSize, "%s", target[0] ? target : TargetPrompt);
    if (source[0]) Check(strcmp(view->SourceCaption, source) == 0);
    if (target[0]) Check(strcmp(view->TargetCaption, target) == 0);
    view->Boxes[0] = Settings.DeleteFiles != 0;
    view->Boxes[1] = Settings.SearchSubfolders != 0;
    view->Boxes[2] = Settings.DeleteEmptyFolders != 0;
    SaveCheck();
    std::string before = ConfigContent();
    WindowPos move = {Settings.WindowX, Settings.WindowY, WindowPosMoveOnly | 0x4u};
    Check(WindowPosSave(&move) == 1);
    Check(ConfigContent() == before);
}

static void RunCheck(void)
{
    // What the Run button hands the run: the current slot's pair in UTF-8 (empty, and
    // marked unreadable, when a cell is no text of the code page) and the options.
    RunRequest request = RunRequest();
    request.Slot = Settings.SlotIndex;
    request.SourceUnreadable = !FsAnsiDecode(Settings.SourceFolders[Settings.SlotIndex], request.SourceRoot, RootSize);
    request.TargetUnreadable = !FsAnsiDecode(Settings.TargetFolders[Settings.SlotIndex], request.TargetRoot, RootSize);
    int sourceNode = MemFsResolve(request.SourceRoot);
    int oneFolder = sourceNode >= 0 && sourceNode == MemFsResolve(request.TargetRoot);
    std::string config = ConfigContent();
    SettingsRecord record = Settings;
    std::vector<MemNode> nodes = MemNodes;

    request.DeleteFiles = Settings.DeleteFiles;
    request.SearchSubfolders = Settings.SearchSubfolders;
    request.DeleteEmptyFolders = Settings.DeleteEmptyFolders;

    DoubleReset();
    CancelRequested = 0;
    RunWorkers = 2;
    int result = DeleteProcess(&request);
    // Work the run gave up (a target listed ahead of an empty source, pairs ahead of a
    // cancel) ends on its own, closing what it opened.
    PoolOrphansWait();

    Check(result == 0 || result == 1);
    Check(memcmp(&record, &Settings, sizeof record) == 0);
    Check(MemFsOpenCount() == 0);
    Check(!ProgressOpen);
    Check(SourceList.First == nullptr && TargetList.First == nullptr);
    Check(ConfigContent() == config);
    if (result == 0) Check(DoubleTexts(ShowMessage).size() == 1);
    if (result == 0 || oneFolder) {
        Check(MemNodes.size() == nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) Check(MemNodeSame(nodes[i], MemNodes[i]));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fs = FsSystem;
    TreeMake(data, size);
    Settings = SettingsRecord();

    std::string stored((const char*)data, size < ConfigFileSize ? size : ConfigFileSize);
    int loaded = ConfigFile(0);
    stored.resize(ConfigFileSize, '\0');
    Check(loaded == (size >= ConfigFileSize));
    LoadCheck(stored);

    StartupView view;
    StartupShow(&view);
    RunCheck();
    SaveCheck();
    // Nothing of one input stays for the next: libFuzzer counts what an input leaves
    // allocated as a leak to look into.
    MemFsRelease();
    std::vector<DisplayEvent>().swap(DisplayEvents);
    return 0;
}
