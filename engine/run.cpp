#include "run.h"

#include <string.h>

#include "emptyfolder.h"
#include "../feedback/feedback.h"
#include "compare.h"
#include "compareahead.h"
#include "names.h"
#include "pairindex.h"
#include "pool.h"
#include "foldersearch.h"
#include "samefile.h"

FileList SourceList;
FileList TargetList;
int SourceCount;

// The identities of the two roots, read once by the check and handed on to the run:
// the search of each tree leaves the other root out when it meets it, so that one root
// inside the other's tree is never walked as part of it. A root that does not exist has
// none (its search then fails, as it always has); one that exists has a known identity,
// or the run is refused.
struct RootIdentities {
    FileIdentity Source, Target;
    int SourceKnown, TargetKnown;
};

static int RootIdentityGet(const char* root, FileIdentity* identity)
{
    return FsIdentityGet(root, identity) && FsIdentityKnown(identity);
}

static void RootIdentitiesGet(const RunRequest* request, RootIdentities* roots)
{
    roots->SourceKnown = RootIdentityGet(request->SourceRoot, &roots->Source);
    roots->TargetKnown = RootIdentityGet(request->TargetRoot, &roots->Target);
}

// Whether the two roots name one folder, under equal spellings or different ones.
// A link, a substituted drive or a short name gives one folder a second spelling; run
// over it, the pass would compare every file with itself and delete it.
static int RootsSameIs(const RunRequest* request, const RootIdentities* roots)
{
    if (NameCompare(request->SourceRoot, request->TargetRoot) == 0) return 1;
    return roots->SourceKnown && roots->TargetKnown && FsIdentitySame(&roots->Source, &roots->Target);
}

// A root that is there but whose identity cannot be read: a redirector without stable
// ids, a device that failed the query. Then neither the same-folder refusal nor the
// nested-root exclusion could be trusted.
static const char* RootUnknownGet(const RunRequest* request, const RootIdentities* roots)
{
    if (!roots->SourceKnown && FsAttributesGet(request->SourceRoot) != AttrInvalid) return request->SourceRoot;
    if (!roots->TargetKnown && FsAttributesGet(request->TargetRoot) != AttrInvalid) return request->TargetRoot;
    return nullptr;
}

// Counts and frees both lists with one progress bar across them.
static void ListsRelease(void)
{
    LogWrite("■使用したメモリーを解放します。\r\n");
    TotalProgressSet(0);
    int m = FileListCount(&SourceList);
    int n = FileListCount(&TargetList);
    FileListFree(&SourceList, 0, m + n, TotalProgressSet);
    FileListFree(&TargetList, m, m + n, TotalProgressSet);
    TotalProgressSet(ProgressScale);
}

// Lists one side's tree into `list`, logging the search's start and, when it fails
// or finds nothing, its result. Returns the search's result: the count found, or -1.
static int SideSearch(const char* side, const char* root, TreeSearch* search, FileList* list, CountCallback countCallback)
{
    LogWrite("■検索%sの検索を開始します\r\n%s\r\n", side, root);
    int count = FolderSearchFinish(search, list, countCallback);
    if (count == -1 && !CancelRequested) LogWrite("検索結果：検索%sの検索に失敗しました\r\n%s\r\n", side, root);
    if (count == 0) LogWrite("検索結果：検索%sにファイルがありません\r\n%s\r\n", side, root);
    return count;
}

// The target's title shows the source's count beside its own running one.
static int TargetCountShow(int count) { return TargetTitleSet(SourceCount, count); }

// The target's search while its list is assembled with the pass's window open on it:
// the run's thread's own, set for the length of the assembly.
static TreeSearch* TargetAssembled;

static int TargetFolderDone(const char* folder, size_t length)
{
    return FolderSearchFoldedDone(TargetAssembled, folder, length);
}

static void TargetFolderAppended(FileEntry* first)
{
    if (first) PairIndexBlockAdd(first);
    AheadEarlyFill(&TargetList);
}

// No file is held open behind a message of the search.
static void TargetMessageBefore(void) { AheadRelease(); }

static const AssemblyWatch TargetWatch = {TargetFolderAppended, TargetMessageBefore};

// Opens the pass's window before the target list is assembled, where the pool lists the
// target: the workers the listing leaves idle then compare the pairs of every source
// folder whose target folders are all listed. Nothing of it is shown before the pass
// begins, so what the run shows and does stays the same. 1 when the window is open.
static int PassEarlyOpen(const RunRequest* request, TreeSearch* target, int seeking)
{
    if (!target || !PoolRuns() || !PairIndexOpen()) return 0;
    if (!AheadOpen(&SourceList, request->SourceRoot, request->TargetRoot, request->DeleteFiles, seeking,
                   TargetFolderDone)) {
        PairIndexFree();
        return 0;
    }
    TargetAssembled = target;
    FolderSearchWatch(target, &TargetWatch);
    return 1;
}

// Whether the device of the root reports a seek penalty.
static int DeviceSeeks(const char* root)
{
    return (RunDevices == DevicesAsked ? FsSeekPenaltyGet(root) : RunDevices) == 1;
}

// The workers of this run: one when both trees lie on devices that seek, for then
// every read is one at a time anyway, and it reads so that the run's thread never
// waits in a read that a device holds.
static int WorkersWanted(int sourceAlone, int targetAlone)
{
    int wanted = RunWorkers == RunWorkersByMachine ? PoolWorkersFit() : RunWorkers;
    if (sourceAlone && targetAlone && wanted > 1) return 1;
    return wanted;
}

// The stages after validation; returns when the last stage that applies has run. When
// one root lies inside the other's tree, the outer tree's search leaves the inner
// root out and the empty-folder stage never enters the source: the two trees are
// then disjoint, and the source is only read.
//
// A tree on a device that reports a seek penalty is listed by the run's own thread and
// read one file at a time in list order; any other tree (a device that says it has no
// penalty, a network file system, or one that does not answer) is listed by the pool,
// the target from the start, while the source is still being listed, and read by all
// the workers at once. When one tree seeks, the pool compares ahead and its reads of
// that tree take turns in list order; when both do, one worker compares the pairs one
// after the other in list order. Either way the run's thread waits for the worker, free
// to answer a cancel whatever read the device holds.
// What the user sees, and what is deleted, does not depend on it.
static void StagesRun(const RunRequest* request, const RootIdentities* roots)
{
    const char* sourceRoot = request->SourceRoot;
    const char* targetRoot = request->TargetRoot;
    const FileIdentity* sourceLeftOut = roots->SourceKnown ? &roots->Source : nullptr;
    const FileIdentity* targetLeftOut = roots->TargetKnown ? &roots->Target : nullptr;
    int sourceAlone = DeviceSeeks(sourceRoot);
    int targetAlone = DeviceSeeks(targetRoot);
    int workers = WorkersWanted(sourceAlone, targetAlone);
    if (workers > 0) PoolStart(workers, CompareScratchSize(workers));

    int recurse = request->SearchSubfolders;
    TreeSearch* target = FolderSearchStart(targetRoot, "*.*", recurse, sourceLeftOut, !targetAlone, UrgencyAhead);
    TreeSearch* source = FolderSearchStart(sourceRoot, "*.*", recurse, targetLeftOut, !sourceAlone, UrgencyNow);
    SourceCount = SideSearch("元", sourceRoot, source, &SourceList, SourceTitleSet);
    // A target listed ahead of a run that ends here is dropped unseen.
    if (SourceCount <= 0) {
        FolderSearchDrop(target);
        PoolStop();
        return;
    }
    int seeking = sourceAlone && targetAlone ? SeekBoth : sourceAlone ? SeekSource : targetAlone ? SeekTarget : SeekNone;
    // A target on a device that seeks is listed by the run's own thread: no read of it
    // may run beside the listing.
    if (!targetAlone) PassEarlyOpen(request, target, seeking);
    int targetCount = SideSearch("先", targetRoot, target, &TargetList, TargetCountShow);
    TargetAssembled = nullptr;
    AheadPairingLift();
    if (targetCount <= 0) {
        // The window opened early, if it was, goes unseen.
        AheadClose();
        PairIndexFree();
        PoolStop();
        return;
    }

    LogWrite("■ファイルの比較及び削除を開始します\r\n");
    SameFileCheck(sourceRoot, &SourceList, targetRoot, &TargetList, SourceCount, request->DeleteFiles, seeking);
    PoolStop();

    // Also after a cancelled comparison: once started, the removal runs to its end.
    if (request->DeleteEmptyFolders) {
        LogWrite("■空のサブフォルダを削除します\r\n");
        EmptyFolderDelete(targetRoot, 0, sourceLeftOut);
    }
}

// 1 when the request's folder pair may be run, with the roots' identities; 0 after the
// message that refuses it. A folder that cannot be read is told first: "not set" would
// be false of it, while an unset side of the same slot shows its prompt on its button.
static int RequestCheck(const RunRequest* request, RootIdentities* roots)
{
    const char* sourceRoot = request->SourceRoot;
    const char* targetRoot = request->TargetRoot;
    if (request->SourceUnreadable || request->TargetUnreadable) {
        const char* side = !request->TargetUnreadable ? "比較元フォルダ"
                           : !request->SourceUnreadable ? "比較先フォルダ"
                                                        : "比較元フォルダと比較先フォルダ";
        return MessageShow("■削除処理エラー", "記憶%dの%sを読み取れません！\n\nフォルダを設定し直してください。",
                           request->Slot, side);
    }
    if (!sourceRoot[0] || !targetRoot[0]) return MessageShow("■削除処理エラー", "検索対象が未設定です！");
    // Only a root that filled its room could not take its backslash (none that comes
    // from the settings does); the walks must never see one without it.
    if (!PathBackslashEnds(sourceRoot) || !PathBackslashEnds(targetRoot))
        return MessageShow("■削除処理エラー", "検索対象が未設定です！");
    RootIdentitiesGet(request, roots);
    if (RootsSameIs(request, roots)) return MessageShow("■削除処理エラー", "検索対象が同一フォルダです！");
    const char* unknown = RootUnknownGet(request, roots);
    if (unknown) return MessageShow("■削除処理エラー", "検索対象のフォルダを識別できません！\n\n%s", unknown);
    return 1;
}

// The run of a checked request, from the locking of the main window to its release
// after the user's OK.
static int RunExecute(const RunRequest* request, const RootIdentities* roots)
{
    if (!ControlsEnable(0)) return 0;
    CancelRequested = 0;
    ProgressWindowCreate();

    StagesRun(request, roots);
    ListsRelease();

    LogWrite(CancelRequested ? "■処理が中断されました\r\n" : "■処理が終了しました\r\n");
    ProgressButtonSet("OK");
    while (ProgressOpen) {
        MessagePump();
        RunSleep(100);
    }
    ControlsEnable(1);
    return 1;
}

// Gives a set root its final backslash. The walks append names to a root: one without
// it would lead them into the folders beside it whose names begin like its last one,
// and delete there. The roots are UTF-8, where a byte 0x5C is always the backslash
// (in code page 932 it may be a trail byte, so the last byte of the settings' form
// does not tell).
static void RootBackslashAdd(char* root)
{
    size_t n = strlen(root);
    if (n > 0 && n + 1 < RootSize && !PathBackslashEnds(root)) {
        root[n] = '\\';
        root[n + 1] = 0;
    }
}

int DeleteProcess(const RunRequest* request)
{
    RunRequest run = *request;
    RootBackslashAdd(run.SourceRoot);
    RootBackslashAdd(run.TargetRoot);
    RootIdentities roots;
    if (!RequestCheck(&run, &roots)) return 0;
    return RunExecute(&run, &roots);
}
