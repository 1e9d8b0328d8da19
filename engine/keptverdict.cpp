// The verdicts kept across a message. A pair of the window found to differ can never
// lead to a deletion, so when the window lets go of its files before a message, its
// verdict may be kept instead of compared again: its files' identities and stamps are
// kept, and the pass takes the verdict once both names are seen to lead to the files
// compared, as they were compared. Holds nothing of its own: what is kept lies in the
// pair, which the window's slot owns; only the pass's thread calls these, on pairs whose
// workers are done with them, so no lock is needed.
#include "keptverdict.h"

#include "folderhold.h"

int PairFileStampGet(const PairPlaces* places, int side, const char* path, FileStamp* stamp, FileIdentity* identity)
{
    if (!places) return FsStampGet(path, stamp, identity);
    const PairPlaces& p = *places;
    FolderHold* hold = side ? FolderHoldTake(p.TargetTree, p.TargetFolder, p.TargetLength)
                            : FolderHoldTake(p.SourceTree, p.SourceFolder, p.SourceLength);
    int ok = hold && FsStampGetIn(FolderHoldFolder(hold), path, stamp, identity);
    FolderHoldLet(hold);
    return ok;
}

int VerdictKeep(FilePair* pair)
{
    // A pair opened as listed has no stamps of its open to measure later writes by.
    if (pair->Listed) return 0;
    // Nor one whose files tell no change time, which alone no writer can set back.
    if (!pair->SourceStamp.Changed || !pair->TargetStamp.Changed) return 0;
    if (!FsStampSettledIs(&pair->SourceStamp) || !FsStampSettledIs(&pair->TargetStamp) ||
        !FsOpenIdentityGet(pair->Source, &pair->SourceIdentity) || !FsIdentityKnown(&pair->SourceIdentity) ||
        !FsOpenIdentityGet(pair->Target, &pair->TargetIdentity) || !FsIdentityKnown(&pair->TargetIdentity))
        return 0;
    FilePairClose(pair);
    return 1;
}

int KeptCurrentIs(const FilePair* pair, const char* sourcePath, const char* targetPath, const PairPlaces* places)
{
    for (int side = 0; side < 2; ++side) {
        const FileStamp& kept = side ? pair->TargetStamp : pair->SourceStamp;
        FileStamp stamp;
        FileIdentity identity;
        if (!PairFileStampGet(places, side, side ? targetPath : sourcePath, &stamp, &identity) ||
            !FsIdentitySame(&identity, side ? &pair->TargetIdentity : &pair->SourceIdentity) ||
            stamp.Size != kept.Size || stamp.Modified != kept.Modified || stamp.Changed != kept.Changed)
            return 0;
    }
    return 1;
}
