// The Win32 side of the feedback channel that does not depend on the progress window:
// the message pump, the message box and the debug trace.
#include "ui.h"

#include "../feedback/feedback.h"

void MessagePump(void)
{
    // The run's thread has no window: what it shows waits in the progress record, and
    // the window's thread serves the messages all along.
    if (RunThreadIs()) return;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(nullptr, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

struct MessageBoxCall {
    const char* Caption;
    const char* Text;
};

static int MessageBoxOpen(void* argument)
{
    const MessageBoxCall* box = (const MessageBoxCall*)argument;
    // Behind the box the progress window shows everything the run did before it.
    ProgressShow();
    HWND owner = MainWindow ? MainWindow : GetActiveWindow();
    MessageBoxA(owner, box->Text, box->Caption, MB_OK | MB_ICONINFORMATION);
    return 0;
}

void DisplayMessageBox(const char* caption, const char* text)
{
    MessageBoxCall box = {caption, text};
    WindowThreadRun(MessageBoxOpen, &box);
}

void DisplayTrace(const char* text) { OutputDebugStringA(text); }
