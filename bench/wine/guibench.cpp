// tp_guibench: one run through TwinPurger.exe's real windows under Wine, timed from the
// press of Run to the moment the progress window's button reads "OK".
//
//   tp_guibench SOURCE TARGET FOLDER
//
// SOURCE and TARGET are folders ending with a backslash; FOLDER (ending with one too)
// becomes the program's current directory and gets its Config.dat: slot 0 holds the
// pair, identical files are reported and nothing is deleted, subfolders are searched.
// TwinPurger.exe must lie beside this program. Prints "window_s SECONDS".
//
// This is Win32 driving code like the GUI tests' kit, which it uses, and so speaks to
// the windows directly.
#include <stdio.h>
#include <string.h>

#include "../../tests/gui/guikit.h"
#include "../../ui/resources/resource.h"

static double SecondsNow(void)
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart / (double)frequency.QuadPart;
}

// The longest a run may take before the benchmark gives up on it.
#define RunTimeout (30 * 60 * 1000)

static int Fail(GuiProgram* program, const char* what)
{
    fprintf(stderr, "tp_guibench: %s\n", what);
    HWND box = MessageBoxFind(program);
    if (box) {
        std::string caption, text;
        MessageBoxRead(box, &caption, &text);
        fprintf(stderr, "tp_guibench: message box: %s: %s\n", caption.c_str(), text.c_str());
    }
    ProgramEnd(program);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: tp_guibench SOURCE TARGET FOLDER\n");
        return 2;
    }
    std::string folder = argv[3];
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string image = ConfigImage();
    ConfigTextPut(&image, ConfigSourceOffset, argv[1]);
    ConfigTextPut(&image, ConfigTargetOffset, argv[2]);
    ConfigIntPut(&image, ConfigDeleteFilesOffset, 0);
    ConfigIntPut(&image, ConfigSearchSubfoldersOffset, 1);
    ConfigIntPut(&image, ConfigDeleteEmptyOffset, 0);
    FILE* config = fopen((folder + "Config.dat").c_str(), "wb");
    if (!config || fwrite(image.data(), 1, image.size(), config) != image.size() || fclose(config) != 0) {
        fprintf(stderr, "tp_guibench: cannot write %sConfig.dat\n", folder.c_str());
        return 1;
    }

    GuiProgram program;
    if (!ProgramStart(&program, folder)) return Fail(&program, "cannot start TwinPurger.exe");
    HWND main = MainWindowWait(&program);
    if (!main) return Fail(&program, "no main window");

    double start = SecondsNow();
    ItemClick(main, IDC_RUN);
    HWND progress = ProgressWindowWait(&program);
    if (!progress) return Fail(&program, "no progress window");
    if (!WaitFor([&] { return ItemTextGet(progress, IDC_PROGRESS_BUTTON) == "OK"; }, RunTimeout))
        return Fail(&program, "the run did not finish");
    double end = SecondsNow();
    if (MessageBoxFind(&program)) return Fail(&program, "the run showed a message");

    ItemClick(progress, IDC_PROGRESS_BUTTON);
    // The run has given the main window back once its last control is enabled again;
    // before that Exit would be ignored as a command of a busy window.
    if (!WaitFor([&] { return !IsWindow(progress) && ItemEnabled(main, IDC_CLEAR_SLOT); }))
        return Fail(&program, "OK did not end the run");
    CommandPost(main, IDC_EXIT);
    DWORD code = 1;
    if (!ExitWait(&program, &code) || code != 0) return Fail(&program, "the program did not end with 0");
    ProgramEnd(&program);
    printf("window_s %.6f\n", end - start);
    return 0;
}
