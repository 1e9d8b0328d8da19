// Threads and their synchronisation, as far as the run's worker pool and the tests'
// stand-ins for the system need them: threads that are started and joined, one kind of
// lock and one kind of signal (a condition to wait for under a lock). POSIX threads
// natively, the Win32 thread, SRW lock and condition variable calls on Windows.
#pragma once

typedef struct ThreadRecord* ThreadHandle;  // null: no thread
typedef struct LockRecord* SyncLock;        // null: no lock
typedef struct SignalRecord* SyncSignal;    // null: no signal

// Starts a thread running body(argument); null when it cannot be started.
ThreadHandle ThreadStart(void (*body)(void* argument), void* argument);
// How many more threads ThreadStart starts before it fails as a system out of threads
// does; -1 (the default): as many as the system gives. Written only by tests, between
// runs, on the thread that starts the threads.
extern int ThreadStartsLeft;
// Waits for the thread's body to return and releases the handle.
void ThreadJoin(ThreadHandle thread);
// Releases the handle without waiting: the thread ends on its own when its body returns,
// and the process does not wait for it at its exit.
void ThreadDetach(ThreadHandle thread);

// A lock that one thread holds at a time; not recursive. Null when no memory is left.
SyncLock LockMake(void);
void LockTake(SyncLock lock);
void LockLeave(SyncLock lock);
void LockDelete(SyncLock lock);

// A signal to wait for while holding a lock: SignalWait leaves the lock, sleeps until
// the signal is raised (or spuriously), and takes the lock again before it returns, so
// a waiter always tests its condition again. SignalRaise wakes every waiter,
// SignalRaiseOne at least one.
SyncSignal SignalMake(void);
void SignalWait(SyncSignal signal, SyncLock lock);
// The same, but back after `milliseconds` at the latest.
void SignalWaitTimed(SyncSignal signal, SyncLock lock, int milliseconds);
void SignalRaise(SyncSignal signal);
void SignalRaiseOne(SyncSignal signal);
void SignalDelete(SyncSignal signal);

// Milliseconds of a clock that only goes forward, from an unspecified start.
unsigned long long ClockMilliseconds(void);

// The processors this process may run on; at least 1.
int ProcessorCountGet(void);
