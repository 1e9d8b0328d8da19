#include "run.h"

#include "emptyfolder.h"
#include "../feedback/feedback.h"
#include "names.h"
#include "samefile.h"

FileList SourceList;
FileList TargetList;
int SourceCount;

// Whether the two roots name one folder, under equal spellings or different ones.
// A link, a substituted drive or a short name gives one folder a second spelling; run
// over it, the pass would compare every file with itself and delete it. A root that
// does not exist has no identity and is not refused for that.
static int RootsSameIs(const char* sourceRoot, const char* targetRoot)
{
    if (NameCompare(sourceRoot, targetRoot) == 0) return 1;
    FileIdentity source, target;
    return FsIdentityGet(sourceRoot, &source) && FsIdentityGet(targetRoot, &target) &&
           source.Volume == target.Volume && source.Index == target.Index;
}

// Counts and frees both lists with one progress bar across them.
static void ListsRelease(void)
{
    LogWrite("■使用したメモリーを解放します。\r\n");
    TotalProgressSet(0);
    int m = FileListCount(SourceList.Next);
    int n = FileListCount(TargetList.Next);
    FileListFree(SourceList.Next, 0, m + n, TotalProgressSet);
    FileListFree(TargetList.Next, m, m + n, TotalProgressSet);
    SourceList.Next = nullptr;
    TargetList.Next = nullptr;
    TotalProgressSet(ProgressScale);
}

// Lists one side's tree into `list`, logging the search's start and, when it fails
// or finds nothing, its result. Returns the search's result: the count found, or -1.
static int SideSearch(const char* side, const char* root, FileList* list, int recurse, CountCallback countCallback)
{
    LogWrite("■検索%sの検索を開始します\r\n%s\r\n", side, root);
    int count = FolderSearch(root, "*.*", list, recurse, countCallback);
    if (count == -1 && !CancelRequested) LogWrite("検索結果：検索%sの検索に失敗しました\r\n%s\r\n", side, root);
    if (count == 0) LogWrite("検索結果：検索%sにファイルがありません\r\n%s\r\n", side, root);
    return count;
}

// The target's title shows the source's count beside its own running one.
static int TargetCountShow(int count) { return TargetTitleSet(SourceCount, count); }

// The stages after validation; returns when the last stage that applies has run.
static void StagesRun(const RunRequest* request)
{
    const char* sourceRoot = request->SourceRoot;
    const char* targetRoot = request->TargetRoot;
    SourceCount = SideSearch("元", sourceRoot, &SourceList, request->SearchSubfolders, SourceTitleSet);
    if (SourceCount <= 0) return;
    if (SideSearch("先", targetRoot, &TargetList, request->SearchSubfolders, TargetCountShow) <= 0) return;

    LogWrite("■ファイルの比較及び削除を開始します\r\n");
    SameFileCheck(sourceRoot, &SourceList, targetRoot, &TargetList, SourceCount, request->DeleteFiles);

    // Also after a cancelled comparison: once started, the removal runs to its end.
    if (request->DeleteEmptyFolders) {
        LogWrite("■空のサブフォルダを削除します\r\n");
        EmptyFolderDelete(targetRoot, 0);
    }
}

int RequestCheck(const RunRequest* request)
{
    const char* sourceRoot = request->SourceRoot;
    const char* targetRoot = request->TargetRoot;
    if (!sourceRoot[0] || !targetRoot[0]) return MessageShow("■削除処理エラー", "検索対象が未設定です！");
    // The walks append names to a root; one that does not end with a backslash (only a
    // damaged settings file holds such a root) would lead them into the folders beside
    // it whose names begin like its last one, and delete there.
    if (!PathBackslashEnds(sourceRoot) || !PathBackslashEnds(targetRoot))
        return MessageShow("■削除処理エラー", "検索対象が未設定です！");
    if (RootsSameIs(sourceRoot, targetRoot)) return MessageShow("■削除処理エラー", "検索対象が同一フォルダです！");
    return 1;
}

int DeleteProcess(const RunRequest* request) { return RequestCheck(request) ? RunExecute(request) : 0; }

int RunExecute(const RunRequest* request)
{
    ControlsEnable(0);
    CancelRequested = 0;
    ProgressWindowCreate();

    StagesRun(request);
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
