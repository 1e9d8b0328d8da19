// The run's own thread, and the calls it hands to the window's thread.
#include "ui.h"

#include <system_error>
#include <thread>

#include "../engine/run.h"
#include "../feedback/feedback.h"

// The thread of the last run, null once joined; started and joined on the window's
// thread only. Held on the heap and never destroyed at the process's end: a thread the
// window left in its check may still run then, and the process ends with it.
static std::thread* RunThread;
// 1 on the run's thread, set by the thread itself as it starts.
static thread_local int RunThreadHere;
// Signalled by the OK press, waited on by the finished run between its checks of
// ProgressOpen; an auto-reset event, made once on the window's thread before the first
// run's thread starts.
static HANDLE RunWakeEvent;

// A call handed from the run's thread, with room for its result.
struct HandedCall {
    int (*Call)(void* argument);
    void* Argument;
    int Result;
};

int RunThreadIs(void) { return RunThreadHere; }

int WindowThreadRun(int (*call)(void* argument), void* argument)
{
    if (!RunThreadHere) return call(argument);
    // Sent, not posted: the run goes on only once the window's thread has done it. A
    // main window that has gone answers nothing and leaves the result 0.
    HandedCall handed = {call, argument, 0};
    SendMessageW(MainWindow, RunCallMessage, 0, (LPARAM)&handed);
    return handed.Result;
}

void RunCallServe(LPARAM lParam)
{
    HandedCall* handed = (HandedCall*)lParam;
    handed->Result = handed->Call(handed->Argument);
}

void RunThreadStart(int (*run)(const RunRequest* request), const RunRequest* request)
{
    RunThreadJoin();
    if (!RunWakeEvent) RunWakeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ResetEvent(RunWakeEvent);
    try {
        RunThread = new std::thread([run, copy = *request] {
            RunThreadHere = 1;
            run(&copy);
        });
    } catch (const std::exception&) {
        // No thread (std::system_error), or no memory for one (std::bad_alloc).
        RunThread = nullptr;
        run(request);
    }
}

void RunThreadJoin(void)
{
    if (!RunThread) return;
    if (RunThread->joinable()) RunThread->join();
    delete RunThread;
    RunThread = nullptr;
}

// The finished run's pause: on its own thread it ends early at the OK press.
void RunSleep(int milliseconds)
{
    if (RunThreadHere && RunWakeEvent) {
        WaitForSingleObject(RunWakeEvent, (DWORD)milliseconds);
    } else {
        Sleep((DWORD)milliseconds);
    }
}

void RunWake(void)
{
    if (RunWakeEvent) SetEvent(RunWakeEvent);
}
