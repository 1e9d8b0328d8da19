// tp_cancelbench: how soon a cancel is answered through TwinPurger.exe's real windows
// under Wine: presses Run, presses CANCEL a set time after, and times the press to the
// moment the progress window's button reads "OK".
//
//   tp_cancelbench SOURCE TARGET FOLDER CANCEL_MS DELETE
//
// SOURCE and TARGET are folders ending with a backslash; FOLDER (ending with one too)
// becomes the program's current directory and gets its Config.dat: slot 0 holds the
// pair, subfolders are searched, identical files are deleted when DELETE is 1.
// TwinPurger.exe must lie beside this program. Prints "cancel_answer_ms MS" and the
// run's last log line.
//
// This is Win32 driving code like the GUI tests' kit, which it uses, and so speaks to
// the windows directly.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../../tests/gui/guikit.h"
#include "../../ui/resources/resource.h"

static double MillisecondsNow(void)
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * (double)count.QuadPart / (double)frequency.QuadPart;
}

// The longest the driver waits for the run to answer, far beyond any hold it measures.
#define AnswerTimeout (10 * 60 * 1000)

static int Fail(GuiProgram* program, const char* what)
{
    fprintf(stderr, "tp_cancelbench: %s\n", what);
    HWND box = MessageBoxFind(program);
    if (box) {
        std::string caption, text;
        MessageBoxRead(box, &caption, &text);
        fprintf(stderr, "tp_cancelbench: message box: %s: %s\n", caption.c_str(), text.c_str());
    }
    ProgramEnd(program);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: tp_cancelbench SOURCE TARGET FOLDER CANCEL_MS DELETE\n");
        return 2;
    }
    std::string folder = argv[3];
    int cancelMs = atoi(argv[4]);
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string image = ConfigImage();
    ConfigTextPut(&image, ConfigSourceOffset, argv[1]);
    ConfigTextPut(&image, ConfigTargetOffset, argv[2]);
    ConfigIntPut(&image, ConfigDeleteFilesOffset, atoi(argv[5]) ? 1 : 0);
    ConfigIntPut(&image, ConfigSearchSubfoldersOffset, 1);
    ConfigIntPut(&image, ConfigDeleteEmptyOffset, 0);
    FILE* config = fopen((folder + "Config.dat").c_str(), "wb");
    if (!config || fwrite(image.data(), 1, image.size(), config) != image.size() || fclose(config) != 0) {
        fprintf(stderr, "tp_cancelbench: cannot write %sConfig.dat\n", folder.c_str());
        return 1;
    }

    GuiProgram program;
    if (!ProgramStart(&program, folder)) return Fail(&program, "cannot start TwinPurger.exe");
    HWND main = MainWindowWait(&program);
    if (!main) return Fail(&program, "no main window");

    double runAt = MillisecondsNow();
    ItemClick(main, IDC_RUN);
    HWND progress = ProgressWindowWait(&program);
    if (!progress) return Fail(&program, "no progress window");
    double left = cancelMs - (MillisecondsNow() - runAt);
    if (left > 0) Sleep((DWORD)left);
    if (ItemTextGet(progress, IDC_PROGRESS_BUTTON) == "OK") return Fail(&program, "the run ended before the cancel");
    double pressAt = MillisecondsNow();
    ItemClick(progress, IDC_PROGRESS_BUTTON);
    // Polled every millisecond: the answer is measured in milliseconds.
    while (ItemTextGet(progress, IDC_PROGRESS_BUTTON) != "OK") {
        if (MillisecondsNow() - pressAt > AnswerTimeout) return Fail(&program, "the cancel was never answered");
        Sleep(1);
    }
    double answerMs = MillisecondsNow() - pressAt;
    std::string log = ItemTextGet(progress, IDC_LOG);
    size_t end = log.size() >= 2 ? log.rfind("\r\n", log.size() - 3) : std::string::npos;
    int pairs = 0;
    for (size_t at = log.find("："); at != std::string::npos; at = log.find("：", at + 1)) ++pairs;
    printf("cancel_answer_ms %.1f\npairs_logged %d\nlast_line %s", answerMs, pairs / 2,
           end == std::string::npos ? log.c_str() : log.c_str() + end + 2);
    fflush(stdout);

    ItemClick(progress, IDC_PROGRESS_BUTTON);
    if (!WaitFor([&] { return !IsWindow(progress) && ItemEnabled(main, IDC_CLEAR_SLOT); }))
        return Fail(&program, "OK did not give the main window back");
    ItemClick(main, IDC_EXIT);
    DWORD code = 1;
    if (!ExitWait(&program, &code)) return Fail(&program, "the program did not end");
    return 0;
}
