// The Win32 side of the feedback channel that does not depend on the progress window:
// the message pump, the message box, the debug trace and the pause of a finished run.
#include "ui.h"

#include <stdlib.h>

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
    wchar_t* wideText = WideTextMake(text);
    wchar_t* wideCaption = WideTextMake(caption);
    MessageBoxW(owner, wideText ? wideText : L"", wideCaption ? wideCaption : L"", MB_OK | MB_ICONINFORMATION);
    free(wideText);
    free(wideCaption);
}

// The wide call: a debugger that reads wide traces gets every character, one that
// reads the ANSI code page gets what the system makes of them there.
void DisplayTrace(const char* text)
{
    wchar_t* wide = WideTextMake(text);
    if (wide) OutputDebugStringW(wide);
    free(wide);
}

void RunSleep(int milliseconds) { Sleep((DWORD)milliseconds); }
