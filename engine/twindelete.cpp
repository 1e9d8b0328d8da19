// The deletion of an identical pair's target and the checks before it.
#include "twindelete.h"

#include "../platform/fs.h"

// Where the identities are unknown, share modes still tell: the target was opened for
// its deletion while the source was held without sharing deletion, which no system
// that keeps share modes allows for one file.
int PairDistinctIs(FilePair* pair)
{
    int known = FsOpenIdentityGet(pair->Source, &pair->SourceIdentity) &&
                FsOpenIdentityGet(pair->Target, &pair->TargetIdentity);
    if (known && FsIdentitySame(&pair->SourceIdentity, &pair->TargetIdentity)) return 0;
    if (known && FsIdentityDistinct(&pair->SourceIdentity, &pair->TargetIdentity)) return 1;
    if (pair->Deletable && FsShareModesKeep()) return 1;
    return -1;
}

// A pair compared ahead may have lost a file to an earlier pair of the pass, which
// deleted it under another name (a link), where the run alone would then not have
// opened it.
int PairCurrentIs(const FilePair* pair, const char** changed)
{
    *changed = pair->SourcePath;
    if (!FsOpenCurrentIsIn(pair->Source, PairSourceFolder(pair), pair->SourcePath, &pair->SourceStamp)) return 0;
    *changed = pair->TargetPath;
    return FsOpenCurrentIsIn(pair->Target, PairTargetFolder(pair), pair->TargetPath, &pair->TargetStamp);
}

int TwinDelete(FilePair* pair, uint32_t attributes, const char** changed)
{
    if (attributes == AttrInvalid) return 0;
    FsFolder sourceFolder = PairSourceFolder(pair), targetFolder = PairTargetFolder(pair);
    int link = (attributes & AttrReparsePoint) != 0;
    if (!link) {
        // A system may show a link as the file it names (Wine a Linux one); the name
        // itself then tells, and a doubt deletes nothing.
        int through = FsOpenLinkIsIn(pair->Target, targetFolder, pair->TargetPath);
        if (through < 0) return TwinLinkUntold;
        link = through;
    }
    if (!link && !pair->Deletable) return 0;
    // The twin that vouches for the target, and the target itself, must still be the
    // files that were compared, as they were compared, just before the deletion: a check
    // made earlier says nothing of a name replaced since.
    if (link) {
        if (!PairCurrentIs(pair, changed)) return -1;
        // Through the open file the deletion would take the file the link names: the
        // link goes alone, once its name is known to lead to the file compared still.
        // Nothing is changed through it: its attributes are the named file's, and a
        // read-only bit of the link's own is the link's deletion's to clear.
        if (FsIdentityIsIn(targetFolder, pair->TargetPath, &pair->TargetIdentity) != 1) return -1;
        int deleted = FsLinkDeleteIn(targetFolder, pair->TargetPath);
        return deleted < 0 ? TwinLinkKept : deleted;
    }
    *changed = pair->SourcePath;
    if (!FsOpenCurrentIsIn(pair->Source, sourceFolder, pair->SourcePath, &pair->SourceStamp)) return -1;
    *changed = pair->TargetPath;
    // The target's own check is the deletion's last look (FsOpenDeleteIn asks the same of
    // it), but a bit is changed only on a file known to be the one compared. The bits put
    // back are those the file has just before: a change made since the listing stays.
    int readOnly = (attributes & AttrReadOnly) != 0;
    uint32_t before = attributes;
    if (readOnly && !FsOpenCurrentIsIn(pair->Target, targetFolder, pair->TargetPath, &pair->TargetStamp)) return -1;
    if (readOnly && (!FsOpenAttributesGet(pair->Target, &before) || !FsOpenAttributesSet(pair->Target, before & ~AttrReadOnly)))
        return 0;
    int deleted = FsOpenDeleteIn(pair->Target, targetFolder, pair->TargetPath, &pair->TargetStamp);
    // Put back also after the deletion: the file may live on under another name (a hard
    // link, perhaps the source's own other file), and keeps its bit there.
    if (readOnly) FsOpenAttributesSet(pair->Target, before);
    return deleted;
}
