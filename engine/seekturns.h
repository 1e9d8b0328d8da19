// The turns of the tree on a device that seeks, for the window of pairs compared ahead
// (compareahead.cpp) alone: the pairs' reads of that tree go one file after the other,
// in list order, as the run alone reads them. The pass's thread numbers the pairs and
// starts the rounds; the workers wait for their turn and pass it on.
#pragma once

#include "pool.h"

// How far apart the numbers of the pairs of one round may lie: the most pairs the window
// holds, 128 a worker (compareahead.cpp holds its room to it).
#define TurnRing (128 * PoolWorkersMost)

// A pair's turn: its number, and the round of turns it was handed out in.
struct PairTurn {
    long long Number;
    long long Round;
};

// The pass's own: a new round of turns from number `first`. Every comparison of the
// last round still waiting gives up, and no number of the new one is done yet.
void TurnRoundStart(long long first);
// The pass's own: the current round, for the turns of the pairs it hands out.
long long TurnRoundGet(void);
// The pass's own: a number of the current round that no worker will compare in it (its
// pair kept from an earlier round, or left uncompared) is done.
void TurnSkip(long long number);
// A worker's wait for the turn of the PairTurn `context`, as SeekTurn's Take; 0 when its
// round was given up meanwhile.
int TurnTake(void* context);
// A worker's comparison is done with the seeking tree: the turn goes on past it.
void TurnDone(const PairTurn* turn);
