// Win32 threads behind the thread services: CreateThread, SRW locks and condition
// variables (Windows Vista and later, the oldest system the program runs on).
#include "threads.h"

#include <windows.h>

#include <stdlib.h>

struct ThreadRecord {
    HANDLE Thread;
};

// What the new thread runs; its own, freed by it as it starts, so that a thread let go
// before it has begun still finds it.
struct ThreadBody {
    void (*Body)(void*);
    void* Argument;
};

struct LockRecord {
    SRWLOCK Lock;
};

struct SignalRecord {
    CONDITION_VARIABLE Condition;
};

static DWORD WINAPI ThreadEnter(LPVOID record)
{
    ThreadBody body = *(ThreadBody*)record;
    free(record);
    body.Body(body.Argument);
    return 0;
}

// A negative value sets no limit. From 0 up it is a budget: at 2, two calls of ThreadStart go
// through and the third returns null. A call spends its share before it allocates, so one that
// fails later has used it too.
int ThreadStartsLeft = -1;

ThreadHandle ThreadStart(void (*body)(void* argument), void* argument)
{
    if (ThreadStartsLeft == 0) return nullptr;
    if (ThreadStartsLeft > 0) --ThreadStartsLeft;
    ThreadRecord* t = (ThreadRecord*)malloc(sizeof(ThreadRecord));
    ThreadBody* b = (ThreadBody*)malloc(sizeof(ThreadBody));
    // free accepts null, so this one branch covers either allocation failing.
    if (!t || !b) {
        free(t);
        free(b);
        return nullptr;
    }
    b->Body = body;
    b->Argument = argument;
    t->Thread = CreateThread(nullptr, 0, ThreadEnter, b, 0, nullptr);
    // No thread exists to free the body record here, so this path does. After a successful start
    // it belongs to ThreadEnter and may already be gone.
    if (!t->Thread) {
        free(t);
        free(b);
        return nullptr;
    }
    return t;
}

void ThreadDetach(ThreadHandle thread)
{
    // Closing the handle does not stop the thread; it runs on unobserved. Detach and join both
    // free the record, so a handle gets exactly one of them, once.
    CloseHandle(thread->Thread);
    free(thread);
}

void ThreadJoin(ThreadHandle thread)
{
    WaitForSingleObject(thread->Thread, INFINITE);
    CloseHandle(thread->Thread);
    free(thread);
}

SyncLock LockMake(void)
{
    LockRecord* l = (LockRecord*)malloc(sizeof(LockRecord));
    if (!l) return nullptr;
    InitializeSRWLock(&l->Lock);
    return l;
}

void LockTake(SyncLock lock) { AcquireSRWLockExclusive(&lock->Lock); }
void LockLeave(SyncLock lock) { ReleaseSRWLockExclusive(&lock->Lock); }
// An SRW lock owns no system resource, so freeing its memory is enough.
void LockDelete(SyncLock lock) { free(lock); }

SyncSignal SignalMake(void)
{
    SignalRecord* s = (SignalRecord*)malloc(sizeof(SignalRecord));
    if (!s) return nullptr;
    InitializeConditionVariable(&s->Condition);
    return s;
}

// The lock must be held on entry; it is released while asleep and held again on return. Wakes can
// be spurious, so callers recheck their condition in a loop.
void SignalWait(SyncSignal signal, SyncLock lock) { SleepConditionVariableSRW(&signal->Condition, &lock->Lock, INFINITE, 0); }
void SignalWaitTimed(SyncSignal signal, SyncLock lock, int milliseconds)
{
    SleepConditionVariableSRW(&signal->Condition, &lock->Lock, (DWORD)milliseconds, 0);
}
void SignalRaise(SyncSignal signal) { WakeAllConditionVariable(&signal->Condition); }
void SignalRaiseOne(SyncSignal signal) { WakeConditionVariable(&signal->Condition); }
void SignalDelete(SyncSignal signal) { free(signal); }

unsigned long long ClockMilliseconds(void) { return GetTickCount64(); }

int ProcessorCountGet(void)
{
    DWORD_PTR process = 0, system = 0;
    // Counts the processors this process may run on: each round clears the lowest set bit, so mask
    // 1011 gives 3. An empty mask falls through to the system's count.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process) {
        int n = 0;
        for (; process; process &= process - 1) ++n;
        return n;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? (int)info.dwNumberOfProcessors : 1;
}
