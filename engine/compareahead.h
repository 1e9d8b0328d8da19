// The pairs compared ahead: while the pool runs, the same-file pass forms its pairs a
// window ahead of the one it is at, and the pool's workers compare those of equal size
// meanwhile. The pass takes them strictly in list order and sees each comparison's
// course as it would have seen its own. Only the pass's thread calls these.
#pragma once

#include "compare.h"
#include "filelist.h"

struct CompareJob;

// A pair of the window.
struct PairSlot {
    FileEntry* Source;
    FileEntry* Target;  // null: the source entry has no pair
    int Compared;       // sizes equal and paths made: the pair is compared
    int PathsFailed;    // sizes equal, but no memory for the paths
    CompareJob* Job;    // its comparison: null until made, and once given up
    int Queued;         // the job is with the workers: queued, running or done
    int Kept;           // its verdict "differs" was kept across a message, its files closed
    int Own;            // readied, but the pass compares it itself (never queued)
    long long Turn;     // its number in the turns of a seeking tree; -1: not compared
};

// Opens the window over the source list from its first entry, for a pass between the
// two roots; 1 when it is on: the pool runs and the target list is indexed
// (PairIndexOn). Otherwise the pass forms and compares its pairs itself. `seeking`: the
// trees on devices that seek (SeekNone, SeekSource, SeekTarget, SeekBoth). With one, the
// reads of that tree take turns in list order; with both, one worker at a time compares
// the window's pairs one after the other in list order, as the pass would, while the
// pass takes their results free to answer a cancel.
//
// With `known` the target list is still being assembled: pairs are formed only for the
// source entries whose folder `known` (FolderSearchFoldedDone) says has every target
// folder of its path in the list, and their comparisons wait behind the listing, to
// fill the workers it leaves idle. AheadEarlyFill forms and hands out those pairs as
// more folders join the list; AheadPairingLift ends the limit once the list is complete.
int AheadOpen(FileList* sourceList, const char* sourceRoot, const char* targetRoot, int deleteFiles, int seeking,
              int (*known)(const char* folder, size_t length) = nullptr);
void AheadEarlyFill(FileList* targetList);
void AheadPairingLift(void);
// Whether the window is on.
int AheadOn(void);
// The pair of the next source entry, at the window's front; the window is refilled from
// the target list as it empties.
PairSlot* AheadFront(FileList* targetList);
// The front pair's open files and its target's full path, once its comparison is made.
FilePair* AheadPairOf(PairSlot* slot);
const char* AheadTargetPath(const PairSlot* slot);
// Shows the course of the front pair's comparison as FilePairCompare shows its own: 0,
// then the share after every chunk as the worker reports it, a stop when a report
// returns the cancel, and the failure message. Returns what FilePairCompare returns; the
// pair is left open as it leaves it. A cancel is answered at once, whatever the worker
// is held in: 1 with `same` 1, as a comparison cut short. A pair whose open was refused
// by another is compared again by the pass alone, from its start.
int AheadConsume(PairSlot* slot, int* same);
// Done with the front pair: its files are closed and the window moves on.
void AheadAdvance(void);
// Before a message, which waits for the user: the window lets go of every file it
// holds (the front pair is the pass's own, and closed by then, once the pass has begun
// taking pairs); its pairs are handed out
// again as the pass goes on, a few at first, more with every pair that shows no
// message. A pair already found to differ keeps its verdict, for it can never lead to a
// deletion; the pass takes it once both its names are seen to lead to the files
// compared, as they were compared, and compares it again otherwise.
void AheadRelease(void);
// Ends the window: every comparison given up, every pair closed, nothing waited for.
void AheadClose(void);
