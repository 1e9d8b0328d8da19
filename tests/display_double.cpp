/*
 * Records every display call as an event and plays the user's part from a script set beforehand.
 * Recording an event may arm a Cancel press, but nothing is pressed until the run calls
 * MessagePump, which then sets CancelRequested or closes the progress window. The script and
 * counters are shared static state, so a test calls DoubleReset first, then sets its script, then
 * starts the run.
 */
#include "display_double.h"

#include <atomic>

#include "../feedback/feedback.h"

std::vector<DisplayEvent> DisplayEvents;

// ShowKindCount matches no recorded event, so it means that no Cancel is scripted.
static DisplayKind CancelKind = ShowKindCount;
static int CancelCount = 0;
static int CancelPending = 0;
static int ProgressFails = 0;
static int OkDelay = 0;
static int WindowGone = 0;
static int ButtonOk = 0;
// Read by tests from another thread while a run records its events.
static std::atomic<int> Counts[ShowKindCount];
static void (*MessageHook)(void) = nullptr;

// CancelRequested is not touched here; the tests clear it themselves.
void DoubleReset()
{
    DisplayEvents.clear();
    CancelKind = ShowKindCount;
    CancelCount = 0;
    CancelPending = 0;
    ProgressFails = 0;
    OkDelay = 0;
    WindowGone = 0;
    ButtonOk = 0;
    ProgressOpen = 0;
    MessageHook = nullptr;
    for (std::atomic<int>& c : Counts) c = 0;
}

void DoubleCancelAt(DisplayKind kind, int n)
{
    // Events are counted from the last reset, not from this call, so a number already passed never
    // fires.
    CancelKind = kind;
    CancelCount = n;
}

void DoubleMessageHook(void (*hook)(void)) { MessageHook = hook; }
void DoubleProgressFail() { ProgressFails = 1; }
void DoubleOkDelay(int pumps) { OkDelay = pumps; }
void DoubleWindowGone() { WindowGone = 1; }

static void Record(DisplayKind kind, const std::string& text, int value)
{
    DisplayEvents.push_back({kind, text, value});
    // Equality makes the press happen once: for the third log text it is armed at count 3 and not
    // at 4. A count of 0 never matches, since the counter is raised first.
    if (++Counts[kind] == CancelCount && kind == CancelKind) CancelPending = 1;
}

int DoubleCountOf(DisplayKind kind) { return Counts[kind]; }

std::vector<std::string> DoubleTexts(DisplayKind kind)
{
    std::vector<std::string> texts;
    for (const DisplayEvent& e : DisplayEvents)
        if (e.Kind == kind) texts.push_back(e.Text);
    return texts;
}

std::vector<int> DoubleValues(DisplayKind kind)
{
    std::vector<int> values;
    for (const DisplayEvent& e : DisplayEvents)
        if (e.Kind == kind) values.push_back(e.Value);
    return values;
}

std::string DoubleLastText(DisplayKind kind)
{
    std::vector<std::string> texts = DoubleTexts(kind);
    return texts.empty() ? "<none>" : texts.back();
}

std::string DoubleLog()
{
    std::string log;
    for (const std::string& t : DoubleTexts(ShowLog)) log += t;
    return log;
}

std::string DoubleTrace()
{
    std::string trace;
    for (const std::string& t : DoubleTexts(ShowTrace)) trace += t;
    return trace;
}

// The pump is where the user's presses arrive, as they do in the window's queue.
void MessagePump(void)
{
    if (CancelPending) {
        CancelPending = 0;
        CancelRequested = 1;
    }
    // With a delay of 2, two pumps count down and the third closes the window. Pumps before the
    // button reads OK do not count.
    if (ButtonOk && ProgressOpen) {
        if (OkDelay > 0) {
            --OkDelay;
        } else {
            ProgressOpen = 0;
        }
    }
}

void DisplayMessageBox(const char* caption, const char* text)
{
    Record(ShowMessage, std::string(caption) + "\n" + text, 0);
    // The message is already recorded when the hook runs, so the hook can find it among the
    // events.
    if (MessageHook) MessageHook();
}
void DisplayTrace(const char* text) { Record(ShowTrace, text, 0); }
void DisplayLogAppend(const char* text) { Record(ShowLog, text, 0); }
void DisplayStatusSet(const char* text) { Record(ShowStatus, text, 0); }
void DisplayTotalBarSet(int value) { Record(ShowTotalBar, "", value); }
void DisplayFileBarSet(int value) { Record(ShowFileBar, "", value); }
void DisplayTitleSet(const char* text) { Record(ShowTitle, text, 0); }

int ProgressWindowCreate(void)
{
    Record(ShowProgressCreate, "", 0);
    // The attempt is recorded even when it is scripted to fail.
    if (ProgressFails) return 0;
    ProgressOpen = 1;
    ButtonOk = 0;
    return 1;
}

void ProgressButtonSet(const char* caption)
{
    Record(ShowButton, caption, 0);
    // Any other caption takes the OK state back.
    ButtonOk = std::string(caption) == "OK";
}

// Only the requested time is recorded; no real waiting takes place.
void RunSleep(int milliseconds) { Record(ShowSleep, "", milliseconds); }
int ControlsEnable(int enable)
{
    Record(ShowControls, "", enable);
    return !WindowGone;
}
