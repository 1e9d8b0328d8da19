// The same-file pass and its deletion primitive.
#include "samefile.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "compare.h"
#include "../feedback/feedback.h"
#include "names.h"
#include "pathtext.h"

// ---- Index of the target list ------------------------------------------------------
// A hash table over the target entries, keyed by the folded relative path. Each chain
// holds the entries of its bucket in list order, so the first match in a chain is the
// first match a scan of the list would find. A paired entry leaves its chain before it
// leaves the list, so the index never points at a released entry. Without room for the
// index the pass scans the list itself, slower but with the same result.

struct PairNode {
    FileEntry* Entry;
    uint32_t Hash;
    int32_t Next;  // next node of the chain, -1 at its end
};

static PairNode* PairNodes;   // null: no index
static int32_t* PairBuckets;
static uint32_t PairMask;
static int32_t PairFoundNode = -1;  // the node of the last match and its predecessor in
static int32_t PairFoundPrev = -1;  // the chain, -1 for none

static void PairIndexFree(void)
{
    free(PairNodes);
    free(PairBuckets);
    PairNodes = nullptr;
    PairBuckets = nullptr;
    PairFoundNode = -1;
    PairFoundPrev = -1;
}

static void PairIndexBuild(FileList* targetList)
{
    PairIndexFree();
    int count = FileListCount(targetList->Next);
    if (count <= 0 || count > (1 << 29) || (size_t)count > SIZE_MAX / sizeof(PairNode)) return;
    uint32_t buckets = 1;
    while (buckets < (uint32_t)count) buckets <<= 1;
    PairNodes = (PairNode*)malloc((size_t)count * sizeof(PairNode));
    PairBuckets = (int32_t*)malloc((size_t)buckets * sizeof(int32_t));
    if (!PairNodes || !PairBuckets) {
        PairIndexFree();
        return;
    }
    PairMask = buckets - 1;
    for (uint32_t b = 0; b < buckets; ++b) PairBuckets[b] = -1;
    int32_t n = 0;
    for (FileEntry* e = targetList->Next; e; e = e->Next, ++n) {
        PairNodes[n].Entry = e;
        PairNodes[n].Hash = NameHash(e->RelativePath);
    }
    // Pushing the nodes from the last to the first onto the front of their chains
    // leaves every chain in list order.
    while (n-- > 0) {
        uint32_t b = PairNodes[n].Hash & PairMask;
        PairNodes[n].Next = PairBuckets[b];
        PairBuckets[b] = n;
    }
}

static int PairNamesEqual(const FileEntry* a, const FileEntry* b)
{
    return a->NameLength == b->NameLength && NameCompare(a->RelativePath, b->RelativePath) == 0;
}

// The first target entry of the source entry's relative path, or null.
static FileEntry* PairFind(FileList* targetList, const FileEntry* source)
{
    if (!PairNodes) {
        for (FileEntry* t = targetList->Next; t; t = t->Next)
            if (PairNamesEqual(source, t)) return t;
        return nullptr;
    }
    uint32_t hash = NameHash(source->RelativePath);
    int32_t prev = -1;
    for (int32_t n = PairBuckets[hash & PairMask]; n != -1; prev = n, n = PairNodes[n].Next) {
        if (PairNodes[n].Hash == hash && PairNamesEqual(source, PairNodes[n].Entry)) {
            PairFoundNode = n;
            PairFoundPrev = prev;
            return PairNodes[n].Entry;
        }
    }
    return nullptr;
}

// Takes the entry that PairFind returned last out of the index and the list.
static void PairRemove(FileEntry* target)
{
    if (PairNodes && PairFoundNode != -1 && PairNodes[PairFoundNode].Entry == target) {
        int32_t next = PairNodes[PairFoundNode].Next;
        if (PairFoundPrev == -1) {
            PairBuckets[PairNodes[PairFoundNode].Hash & PairMask] = next;
        } else {
            PairNodes[PairFoundPrev].Next = next;
        }
        PairNodes[PairFoundNode].Entry = nullptr;
        PairFoundNode = -1;
        PairFoundPrev = -1;
    }
    FileListRemove(target);
}

// ---- The pass ----------------------------------------------------------------------

// Whether the pair's two open files are known to be two different files. An alias of
// one entry or a hard link has one identity; a pair whose identities cannot be read is
// not known to be two files either, and so is never deleted on the strength of its
// comparison. The identities come from the open files, which are the ones compared.
static int PairDistinctIs(FilePair* pair)
{
    if (!FsOpenIdentityGet(pair->Source, &pair->SourceIdentity) ||
        !FsOpenIdentityGet(pair->Target, &pair->TargetIdentity))
        return 0;
    return pair->SourceIdentity.Volume != pair->TargetIdentity.Volume ||
           pair->SourceIdentity.Index != pair->TargetIdentity.Index;
}

// Deletes a file by its name, clearing its read-only bit first and putting it back
// when the deletion fails. 1 when the file is gone.
static int NameDelete(const char* path, uint32_t attributes)
{
    int readOnly = (attributes & AttrReadOnly) != 0;
    if (readOnly && !FsAttributesSet(path, attributes & ~AttrReadOnly)) return 0;
    if (FsFileDelete(path)) return 1;
    if (readOnly) FsAttributesSet(path, attributes);
    return 0;
}

static int PassEnd(void)
{
    TotalProgressSet(ProgressScale);
    StatusSet("");
    return 1;
}

// Ends the pass after a cancel; the entry being handled stays in the target list.
static int PassCancel(void)
{
    PairIndexFree();
    StatusSet("");
    return 1;
}

int SameFileCheck(const char* sourceRoot, FileList* sourceList, const char* targetRoot, FileList* targetList,
                  int sourceCount, int deleteFiles)
{
    if (!targetList->Next) return PassEnd();
    PairIndexBuild(targetList);

    int SameCount = 0;
    uint64_t k = 0;
    const uint64_t total = sourceCount > 0 ? (uint64_t)sourceCount : 1;
    // The texts of a pair, whole whatever their length: a cut path could name another
    // file. The search has left out every file whose full path would not fit.
    PathText status = PathTextEmpty;
    PathText source = PathTextEmpty;
    PathText target = PathTextEmpty;
    int cancelled = 0;
    for (FileEntry* s = sourceList->Next; s; s = s->Next) {
        ++k;
        StatusSet(PathTextSet(&status, " checking : ", s->RelativePath) ? status.Text : " checking : ");

        FileEntry* t = PairFind(targetList, s);
        if (t) {
            int sized = s->Size == t->Size;
            if (sized && (!PathTextSet(&source, sourceRoot, s->RelativePath) ||
                          !PathTextSet(&target, targetRoot, t->RelativePath))) {
                // Without memory for its paths the pair cannot be compared.
                MessageShow("■FileCompare", "ファイルの比較処理で不具合が発生しました。\n\n%s%s", targetRoot, t->RelativePath);
                LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
            } else if (sized) {
                const char* sourcePath = source.Text;
                const char* targetPath = target.Text;
                // A link is deleted by its name, so its pair needs no access to delete.
                int forDeletion = deleteFiles && !(t->Attributes & AttrReparsePoint);
                FilePair pair;
                int same = 0;
                int r = FilePairCompare(&pair, sourcePath, targetPath, forDeletion, FileProgressSet, &same);
                // The pair stays open until its outcome is settled; every message and log
                // text, which pump the user interface, comes after it is closed again.
                if (!r) {
                    LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
                } else if (CancelRequested) {
                    // Before `same` is looked at: a comparison cut short reads as identical.
                    FilePairClose(&pair);
                    cancelled = 1;
                    break;
                } else if (same && !deleteFiles) {
                    FilePairClose(&pair);
                    ++SameCount;
                    LogWrite("%6d：%s：%s\r\n", SameCount, "同一", s->RelativePath);
                } else if (same && !PairDistinctIs(&pair)) {
                    // Deleting it would delete the only copy.
                    FilePairClose(&pair);
                    MessageShow("■Delete", "比較元と比較先が同じファイルを指しているため、削除しませんでした。\n\n%s", targetPath);
                    LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
                } else if (same) {
                    const char* changed = targetPath;
                    int deleted = TwinDelete(&pair, t->Attributes, &changed);
                    FilePairClose(&pair);
                    if (deleted < 0) {
                        // Not the pair that was compared any more: one that could not be
                        // compared, and kept.
                        CompareFailureShow(changed);
                        LogWrite("%6d：例外：%s\r\n", SameCount, s->RelativePath);
                    } else {
                        const char* tag = "削除";
                        if (!deleted) {
                            MessageShow("■Delete",
                                        "ファイルがプロセスによってロックされている可能性があります。\n再起動もしくは、セーフモードでないと削除できないかもしれません。\n\n%s",
                                        targetPath);
                            tag = "削除失敗";
                        }
                        ++SameCount;
                        LogWrite("%6d：%s：%s\r\n", SameCount, tag, s->RelativePath);
                    }
                }
                FilePairClose(&pair);
            }
            PairRemove(t);
        }

        if (TotalProgressSet((int)(k * ProgressScale / total))) {
            cancelled = 1;
            break;
        }
        if (!targetList->Next) break;
    }
    PathTextFree(&status);
    PathTextFree(&source);
    PathTextFree(&target);
    if (cancelled) return PassCancel();
    PairIndexFree();
    return PassEnd();
}

int TwinDelete(FilePair* pair, uint32_t attributes, const char** changed)
{
    if (attributes == AttrInvalid) return 0;
    // Through the open file the deletion would take the file a link names, not the link.
    if (attributes & AttrReparsePoint) return NameDelete(pair->TargetPath, attributes);
    if (!pair->Deletable) return 0;
    // The twin that vouches for the target, and the target itself, must still be the
    // files that were compared.
    *changed = pair->SourcePath;
    if (!FsOpenCurrentIs(pair->Source, pair->SourcePath, &pair->SourceStamp)) return -1;
    *changed = pair->TargetPath;
    if (!FsOpenCurrentIs(pair->Target, pair->TargetPath, &pair->TargetStamp)) return -1;
    int readOnly = (attributes & AttrReadOnly) != 0;
    if (readOnly && !FsOpenAttributesSet(pair->Target, attributes & ~AttrReadOnly)) return 0;
    int deleted = FsOpenDelete(pair->Target, pair->TargetPath, &pair->TargetStamp);
    if (deleted != 1 && readOnly) FsOpenAttributesSet(pair->Target, attributes);
    return deleted;
}
