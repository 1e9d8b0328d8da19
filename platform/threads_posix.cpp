// POSIX threads behind the thread services.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include "threads.h"

#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

// Each make or start call wraps one pthread object in a heap record whose pointer is the opaque
// handle; the matching delete, join or detach gives up the object and frees the record. Starting a
// thread takes two blocks: the ThreadRecord stays with the caller, while the ThreadBody passes to
// the new thread, which frees it in ThreadEnter. A signal remembers no raise, so the condition it
// announces must be kept under the lock handed to SignalWait.
struct ThreadRecord {
    pthread_t Thread;
};

// What the new thread runs; its own, freed by it as it starts, so that a thread let go
// before it has begun still finds it.
struct ThreadBody {
    void (*Body)(void*);
    void* Argument;
};

struct LockRecord {
    pthread_mutex_t Mutex;
};

struct SignalRecord {
    pthread_cond_t Condition;
};

static void* ThreadEnter(void* record)
{
    // Copied to this thread's stack first, since the block is freed before the body runs, however
    // long that takes.
    ThreadBody body = *(ThreadBody*)record;
    free(record);
    body.Body(body.Argument);
    return nullptr;
}

int ThreadStartsLeft = -1;

ThreadHandle ThreadStart(void (*body)(void* argument), void* argument)
{
    if (ThreadStartsLeft == 0) return nullptr;
    if (ThreadStartsLeft > 0) --ThreadStartsLeft;
    ThreadRecord* t = (ThreadRecord*)malloc(sizeof(ThreadRecord));
    ThreadBody* b = (ThreadBody*)malloc(sizeof(ThreadBody));
    if (!t || !b) {
        free(t);
        free(b);
        return nullptr;
    }
    b->Body = body;
    b->Argument = argument;
    if (pthread_create(&t->Thread, nullptr, ThreadEnter, b) != 0) {
        free(t);
        free(b);
        return nullptr;
    }
    return t;
}

void ThreadJoin(ThreadHandle thread)
{
    pthread_join(thread->Thread, nullptr);
    free(thread);
}

void ThreadDetach(ThreadHandle thread)
{
    pthread_detach(thread->Thread);
    free(thread);
}

SyncLock LockMake(void)
{
    LockRecord* l = (LockRecord*)malloc(sizeof(LockRecord));
    if (!l) return nullptr;
    // A lock that is taken for a moment by many threads at once (the pool's, by every
    // worker at the end of each comparison) is spun on briefly before its taker sleeps:
    // most holders leave it sooner than a sleep and a wake-up would take.
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        free(l);
        return nullptr;
    }
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
    int made = pthread_mutex_init(&l->Mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    if (!made) {
        free(l);
        return nullptr;
    }
    return l;
}

void LockTake(SyncLock lock) { pthread_mutex_lock(&lock->Mutex); }
void LockLeave(SyncLock lock) { pthread_mutex_unlock(&lock->Mutex); }

void LockDelete(SyncLock lock)
{
    if (!lock) return;
    pthread_mutex_destroy(&lock->Mutex);
    free(lock);
}

SyncSignal SignalMake(void)
{
    SignalRecord* s = (SignalRecord*)malloc(sizeof(SignalRecord));
    if (!s) return nullptr;
    if (pthread_cond_init(&s->Condition, nullptr) != 0) {
        free(s);
        return nullptr;
    }
    return s;
}

void SignalWait(SyncSignal signal, SyncLock lock) { pthread_cond_wait(&signal->Condition, &lock->Mutex); }

void SignalWaitTimed(SyncSignal signal, SyncLock lock, int milliseconds)
{
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
    // The wait takes an absolute time whose nanoseconds must stay below one second. Both parts
    // added are below that, so one carry is enough: 1500 ms from 10.7 s gives 11 s and
    // 1,200,000,000 ns, which becomes 12 s and 200,000,000 ns.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    pthread_cond_timedwait(&signal->Condition, &lock->Mutex, &until);
}
void SignalRaise(SyncSignal signal) { pthread_cond_broadcast(&signal->Condition); }
void SignalRaiseOne(SyncSignal signal) { pthread_cond_signal(&signal->Condition); }

void SignalDelete(SyncSignal signal)
{
    if (!signal) return;
    pthread_cond_destroy(&signal->Condition);
    free(signal);
}

unsigned long long ClockMilliseconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (unsigned long long)now.tv_sec * 1000u + (unsigned long long)now.tv_nsec / 1000000u;
}

int ProcessorCountGet(void)
{
    // The affinity mask, not the machine's total: a process limited to some processors
    // (taskset, a container's cpuset) gains nothing from more threads than it may use.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    // Reached when the mask cannot be read; sysconf gives -1 on failure, which ends as 1.
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}
