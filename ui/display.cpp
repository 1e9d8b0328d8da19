// The Win32 side of the feedback channel that does not depend on the progress window:
// the message pump, the message box and the debug trace.
#include "ui.h"

#include <stdlib.h>

#include "../feedback/feedback.h"

void MessagePump(void)
{
    // The run's thread has no window: what it shows waits in the progress record, and
    // the window's thread serves the messages all along.
    if (RunThreadIs()) return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageW(nullptr, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

struct MessageBoxCall {
    const char* Caption;
    const char* Text;
    int FromRun;  // 1 when the run's thread asks for the box
};

static int MessageBoxOpen(void* argument)
{
    const MessageBoxCall* box = (const MessageBoxCall*)argument;
    // The run's box may be the refusal of its pair, which ends the check of the press.
    if (box->FromRun && !RunCheckEnd()) return 0;
    // Behind the box the progress window shows everything the run did before it.
    ProgressShow();
    HWND owner = MainWindow ? MainWindow : GetActiveWindow();
    wchar_t* text = WideTextMake(box->Text);
    wchar_t* caption = WideTextMake(box->Caption);
    RunMarksBoxOpen();
    MessageBoxW(owner, text ? text : L"", caption ? caption : L"", MB_OK | MB_ICONINFORMATION);
    RunMarksBoxClosed();
    free(text);
    free(caption);
    return 0;
}

void DisplayMessageBox(const char* caption, const char* text)
{
    MessageBoxCall box = {caption, text, RunThreadIs()};
    WindowThreadRun(MessageBoxOpen, &box);
}

// The wide call: a debugger that reads wide traces gets every character, one that
// reads the ANSI code page gets what the system makes of them there.
void DisplayTrace(const char* text)
{
    wchar_t* wide = WideTextMake(text);
    if (wide) OutputDebugStringW(wide);
    free(wide);
}
