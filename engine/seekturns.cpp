// The turns of the seeking tree: when one tree lies on a device that seeks (and the
// other not), the reads of that tree by the window's pairs take turns in list order,
// one file after the other, as the run alone reads them, while the other tree's files
// are read by all workers at once. Each pair compared gets the next number as it is
// formed; a worker waits for its pair's number before its first read of the seeking
// tree, and passes the turn on once its comparison is done. The opens are not held to
// the turn, nor is a comparison given up while it reads.
//
// Shared between the pass's thread and the workers, under the turn's own lock (Guard),
// never under the pool's: the pass's thread starts a new round of turns whenever it
// gives pairs up or waits out those in flight, and passes over the numbers no worker
// will compare in it; the workers wait for their number and mark their pairs done. A
// number waits behind every smaller one of its round that is not yet done. Only the
// pass's thread writes Round, and reads it without the lock.
#include "seekturns.h"

#include "../platform/threads.h"

static struct {
    SyncLock Guard;
    SyncSignal Moved;   // raised whenever Now or Round changes
    long long Now;      // the number whose reads may go on
    long long Round;
    unsigned char Done[TurnRing];  // by number modulo the ring: done, ahead of Now
} Turn = {LockMake(), SignalMake(), 0, 0, {0}};

// With the turn's lock held: moves the turn past the numbers that are done.
static void TurnAdvance(void)
{
    while (Turn.Done[Turn.Now % TurnRing]) {
        Turn.Done[Turn.Now % TurnRing] = 0;
        ++Turn.Now;
    }
    SignalRaise(Turn.Moved);
}

int TurnTake(void* context)
{
    const PairTurn* turn = (const PairTurn*)context;
    LockTake(Turn.Guard);
    while (Turn.Round == turn->Round && Turn.Now != turn->Number) SignalWait(Turn.Moved, Turn.Guard);
    int mine = Turn.Round == turn->Round;
    LockLeave(Turn.Guard);
    return mine;
}

void TurnDone(const PairTurn* turn)
{
    LockTake(Turn.Guard);
    if (Turn.Round == turn->Round && turn->Number >= Turn.Now && turn->Number < Turn.Now + TurnRing) {
        Turn.Done[turn->Number % TurnRing] = 1;
        TurnAdvance();
    }
    LockLeave(Turn.Guard);
}

void TurnSkip(long long number)
{
    if (number < 0) return;
    LockTake(Turn.Guard);
    if (number >= Turn.Now && number < Turn.Now + TurnRing) {
        Turn.Done[number % TurnRing] = 1;
        TurnAdvance();
    }
    LockLeave(Turn.Guard);
}

long long TurnRoundGet(void) { return Turn.Round; }

void TurnRoundStart(long long first)
{
    LockTake(Turn.Guard);
    ++Turn.Round;
    Turn.Now = first;
    for (int i = 0; i < TurnRing; ++i) Turn.Done[i] = 0;
    SignalRaise(Turn.Moved);
    LockLeave(Turn.Guard);
}
