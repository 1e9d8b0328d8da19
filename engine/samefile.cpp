// The same-file pass: every source entry paired with its target, the pairs of equal size
// compared (by the pass itself, or ahead by the pool's workers), each identical pair
// logged and, in a run that deletes, its target deleted.
#include "samefile.h"

#include <stdint.h>
#include <stdio.h>

#include "compare.h"
#include "compareahead.h"
#include "../feedback/feedback.h"
#include "folderhold.h"
#include "pairindex.h"
#include "pathtext.h"
#include "twindelete.h"

static int PassEnd(void)
{
    AheadClose();
    PairIndexFree();
    TotalProgressSet(ProgressScale);
    StatusSet("");
    return 1;
}

// Ends the pass after a cancel; the entry being handled stays in the target list, and
// so do all the entries paired ahead of it.
static int PassCancel(void)
{
    AheadClose();
    PairIndexFree();
    StatusSet("");
    return 1;
}

int SameFileCheck(const char* sourceRoot, FileList* sourceList, const char* targetRoot, FileList* targetList,
                  int sourceCount, int deleteFiles, int seeking)
{
    if (FileListCount(targetList) == 0) return PassEnd();
    // A window opened while the target list was assembled goes on with its index.
    if (!AheadOn()) PairIndexBuild(targetList);
    int windowed = AheadOn() || AheadOpen(sourceList, sourceRoot, targetRoot, deleteFiles, seeking);
    // The pass's own held folders, where it forms its pairs itself; the window has its own.
    FolderTree* sourceTree = nullptr;
    FolderTree* targetTree = nullptr;
    if (!windowed) FolderTreesOpen(sourceRoot, targetRoot, &sourceTree, &targetTree);

    int SameCount = 0;
    uint64_t k = 0;
    const uint64_t total = sourceCount > 0 ? (uint64_t)sourceCount : 1;
    // The texts of a pair, whole whatever their length: a cut path could name another
    // file. The search has left out every file whose full path would not fit.
    PathText status = PathTextEmpty;
    PathText source = PathTextEmpty;
    PathText target = PathTextEmpty;
    int cancelled = 0;
    for (FileEntry* s = FileListFirst(sourceList); s; s = FileListNext(s)) {
        ++k;
        StatusSet(FileEntryPathSet(&status, " checking : ", s) ? status.Text : " checking : ");

        PairSlot* slot = nullptr;
        FileEntry* t;
        if (windowed) {
            slot = AheadFront(targetList);
            t = slot->Target;
        } else {
            t = PairTake(targetList, s);
        }
        if (t) {
            int sized = FileEntrySizesAlikeAre(s, t);
            if (sized && (slot ? slot->PathsFailed
                               : !FileEntryPathSet(&source, sourceRoot, s) ||
                                     !FileEntryPathSet(&target, targetRoot, t))) {
                // Without memory for its paths the pair cannot be compared.
                AheadRelease();
                MessageShow("■FileCompare", "ファイルの比較処理で不具合が発生しました。\n\n%s%s%s", targetRoot, FileEntryFolder(t), t->Name);
                LogPairWrite(SameCount, "例外", FileEntryFolder(s), s->Name);
            } else if (sized) {
                const char* targetPath = slot ? AheadTargetPath(slot) : target.Text;
                FilePair own;
                FilePair& pair = slot ? *AheadPairOf(slot) : own;
                int same = 0;
                int r;
                if (slot) {
                    r = AheadConsume(slot, &same);
                } else {
                    // A link goes through itself, so its pair needs no access to delete;
                    // nor does a file the listing could not describe, which is kept.
                    int forDeletion = deleteFiles && !(t->Attributes & AttrReparsePoint) && FileEntryDescribedIs(t);
                    // A pass that deletes nothing takes no stamps: the listing's sizes serve.
                    uint64_t listed[2] = {FileEntrySize(s), FileEntrySize(t)};
                    int asListed = !deleteFiles && FileEntriesListedAre(s, t);
                    PairPlaces places = {sourceTree,           targetTree,           FileEntryFolder(s),
                                         FileEntryFolderLength(s), FileEntryFolder(t), FileEntryFolderLength(t)};
                    r = FilePairCompare(&pair, source.Text, target.Text, targetTree ? &places : nullptr, forDeletion,
                                        asListed ? listed : nullptr, FileProgressSet, &same);
                }
                // The pair stays open until its outcome is settled; every message and log
                // text, which pump the user interface, comes after it is closed again, and
                // every message after the window ahead has let go of its files too.
                const char* changed = targetPath;
                if (!r) {
                    LogPairWrite(SameCount, "例外", FileEntryFolder(s), s->Name);
                } else if (CancelRequested) {
                    // Before `same` is looked at: a comparison cut short reads as identical.
                    // A worker may still be reading the pair compared ahead; the window's
                    // end gives it up, and the worker closes it.
                    if (!slot) FilePairClose(&pair);
                    cancelled = 1;
                    break;
                } else if (!same) {
                    FilePairClose(&pair);
                } else if (!deleteFiles) {
                    FilePairClose(&pair);
                    ++SameCount;
                    LogPairWrite(SameCount, "同一", FileEntryFolder(s), s->Name);
                } else if (!FileEntryDescribedIs(s) || !FileEntryDescribedIs(t)) {
                    // What the listing could not describe is never deleted, whatever the
                    // open files showed: the pair is kept as one that could not be compared.
                    FilePairClose(&pair);
                    AheadRelease();
                    CompareFailureShow(FileEntryDescribedIs(t) ? pair.SourcePath : targetPath);
                    LogPairWrite(SameCount, "例外", FileEntryFolder(s), s->Name);
                } else {
                    int distinct = PairDistinctIs(&pair);
                    int deleted = distinct == 1 ? TwinDelete(&pair, t->Attributes, &changed) : 0;
                    FilePairClose(&pair);
                    if (distinct != 1) AheadRelease();
                    if (distinct == 0) {
                        // Deleting it would delete the only copy.
                        MessageShow("■Delete", "比較元と比較先が同じファイルを指しているため、削除しませんでした。\n\n%s", targetPath);
                        LogPairWrite(SameCount, "例外", FileEntryFolder(s), s->Name);
                    } else if (distinct < 0) {
                        MessageShow("■Delete", "比較元と比較先が別のファイルであることを確認できないため、削除しませんでした。\n\n%s", targetPath);
                        LogPairWrite(SameCount, "例外", FileEntryFolder(s), s->Name);
                    } else if (deleted == TwinLinkKept) {
                        // Every way to delete the link takes the file it names.
                        AheadRelease();
                        MessageShow("■Delete", "比較先はリンクで、リンク先のファイルを残してリンクだけを削除することができないため、削除しませんでした。\n\n%s", targetPath);
                        LogPairWrite(SameCount, "例外", FileEntryFolder(s), s->Name);
                    } else if (deleted == TwinLinkUntold) {
                        AheadRelease();
                        MessageShow("■Delete", "比較先がリンクでないことを確認できないため、削除しませんでした。\n\n%s", targetPath);
                        LogPairWrite(SameCount, "例外", FileEntryFolder(s), s->Name);
                    } else if (deleted < 0) {
                        // Not the pair that was compared any more: one that could not be
                        // compared, and kept.
                        AheadRelease();
                        CompareFailureShow(changed);
                        LogPairWrite(SameCount, "例外", FileEntryFolder(s), s->Name);
                    } else {
                        const char* tag = "削除";
                        if (!deleted) {
                            AheadRelease();
                            MessageShow("■Delete",
                                        "ファイルがプロセスによってロックされている可能性があります。\n再起動もしくは、セーフモードでないと削除できないかもしれません。\n\n%s",
                                        targetPath);
                            tag = "削除失敗";
                        }
                        ++SameCount;
                        LogPairWrite(SameCount, tag, FileEntryFolder(s), s->Name);
                    }
                }
                FilePairClose(&pair);
            }
            FileListRemove(targetList, t);
        }
        if (slot) AheadAdvance();

        if (TotalProgressSet((int)(k * ProgressScale / total))) {
            cancelled = 1;
            break;
        }
        if (FileListCount(targetList) == 0) break;
    }
    PathTextFree(&status);
    PathTextFree(&source);
    PathTextFree(&target);
    FolderTreeClose(sourceTree);
    FolderTreeClose(targetTree);
    if (cancelled) return PassCancel();
    return PassEnd();
}
