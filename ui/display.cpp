// The Win32 side of the feedback channel that does not depend on the progress window:
// the message pump, the message box, the debug trace and the pause of a finished run.
#include "ui.h"

#include "../feedback/feedback.h"

void MessagePump(void)
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(nullptr, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void DisplayMessageBox(const char* caption, const char* text)
{
    HWND owner = MainWindow ? MainWindow : GetActiveWindow();
    MessageBoxA(owner, text, caption, MB_OK | MB_ICONINFORMATION);
}

void DisplayTrace(const char* text) { OutputDebugStringA(text); }

void RunSleep(int milliseconds) { Sleep((DWORD)milliseconds); }
