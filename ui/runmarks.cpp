// What a run shows of itself outside its progress window: the system kept from sleeping
// while the run lasts, and the run's overall bar on the program's taskbar button.
//
// The progress window is owned by the main window and so has no taskbar button of its
// own: the program's one button is the main window's, and the bar goes there. The
// button's bar follows the progress window's overall bar where the window puts the
// record into its controls, at the window's pace. Where the system has no taskbar list
// with a progress bar, or no COM, the run goes on as before with the system kept awake.
#include "ui.h"

#include <shobjidl.h>

#include "../feedback/feedback.h"

// The taskbar list, made once the main window shows and kept for the process's life;
// null when the system has none. Window's thread only, as are the other fields.
static ITaskbarList3* ButtonList;
// 1 from RunMarksBegin to RunMarksEnd.
static int MarksActive;
// Message boxes open during the run: the button shows the paused state while one is.
static int BoxesOpen;

// COM is loaded only here, once the main window's modal loop runs: the start up to the
// window's showing and a run's press do not wait for it (under Wine its libraries and
// the list took 15 to 45 ms to come up).
void RunMarksPrepare(void)
{
    static int prepared;
    if (prepared) return;
    prepared = 1;
    HMODULE ole = LoadLibraryW(L"ole32.dll");
    if (!ole) return;
    typedef HRESULT(WINAPI * ComEnter)(void* reserved, DWORD model);
    typedef HRESULT(WINAPI * ObjectMake)(REFCLSID type, IUnknown* outer, DWORD context, REFIID wanted, void** made);
    ComEnter enter = (ComEnter)(void*)GetProcAddress(ole, "CoInitializeEx");
    ObjectMake make = (ObjectMake)(void*)GetProcAddress(ole, "CoCreateInstance");
    // The thread stays in its apartment for the process's life, as long as the list.
    if (!enter || !make || FAILED(enter(nullptr, COINIT_APARTMENTTHREADED))) return;
    void* list = nullptr;
    if (FAILED(make(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &list)) || !list) return;
    ButtonList = (ITaskbarList3*)list;
    if (FAILED(ButtonList->HrInit())) {
        ButtonList->Release();
        ButtonList = nullptr;
    }
}

void RunMarksBegin(void)
{
    if (MarksActive) return;
    MarksActive = 1;
    BoxesOpen = 0;
    // The system may not sleep while the run lasts; the display may turn off.
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    if (ButtonList) ButtonList->SetProgressValue(MainWindow, 0, ProgressScale);
}

void RunMarksBarShow(int value)
{
    if (!ButtonList) return;
    if (value < 0) value = 0;
    if (value > ProgressScale) value = ProgressScale;
    ButtonList->SetProgressValue(MainWindow, (ULONGLONG)value, ProgressScale);
}

void RunMarksBoxOpen(void)
{
    if (!MarksActive || BoxesOpen++ > 0 || !ButtonList) return;
    ButtonList->SetProgressState(MainWindow, TBPF_PAUSED);
}

void RunMarksBoxClosed(void)
{
    if (!MarksActive || BoxesOpen == 0 || --BoxesOpen > 0 || !ButtonList) return;
    ButtonList->SetProgressState(MainWindow, TBPF_NORMAL);
}

void RunMarksEnd(void)
{
    if (!MarksActive) return;
    MarksActive = 0;
    if (ButtonList) ButtonList->SetProgressState(MainWindow, TBPF_NOPROGRESS);
    SetThreadExecutionState(ES_CONTINUOUS);
}
