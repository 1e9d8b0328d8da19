/*
 * Takes the program through its start and its end for the GUI tests, reporting the step that
 * failed as an assertion result. A start fills the caller's GuiProgram and main window handle,
 * which the later calls work on. ProgramEnd is not called here, even after a failure; the fixtures
 * do that in TearDown.
 */
#include "programopen.h"

#include "../testtree.h"

::testing::AssertionResult ProgramOpen(GuiProgram* program, const std::string& folder, const std::string& image,
                                       HWND* main)
{
    // With an empty image a Config.dat already in the folder stays, so a restart reads what the
    // last run saved.
    if (!image.empty()) FileMake(folder + "Config.dat", image);
    if (!ProgramStart(program, folder)) return ::testing::AssertionFailure() << "the program did not start";
    *main = MainWindowWait(program);
    if (!*main) return ::testing::AssertionFailure() << "no main window";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ProgramExit(GuiProgram* program, HWND main)
{
    ItemClick(main, IDC_EXIT);
    // Starts nonzero so that a code never filled in cannot pass for success.
    DWORD code = 1234;
    if (!ExitWait(program, &code)) return ::testing::AssertionFailure() << "the program did not end";
    if (code != 0) return ::testing::AssertionFailure() << "the program ended with " << code;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ProgramOpenPastFailedSave(GuiProgram* program, const std::string& folder, HWND* main,
                                                     std::string* caption, std::string* text)
{
    if (!ProgramStart(program, folder)) return ::testing::AssertionFailure() << "the program did not start";
    // Locals, because the caller may pass null for either.
    std::string shownCaption, shownText;
    if (!MessageBoxTake(program, &shownCaption, &shownText))
        return ::testing::AssertionFailure() << "no message of the start-up save, or it did not go: " << shownText;
    if (caption) *caption = shownCaption;
    if (text) *text = shownText;
    *main = MainWindowWait(program);
    if (!*main) return ::testing::AssertionFailure() << "no main window after the message";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SaveFailureAnswer(GuiProgram* program)
{
    std::string caption, text;
    if (!MessageBoxTake(program, &caption, &text))
        return ::testing::AssertionFailure() << "no message of the failed save, or it did not go: " << text;
    // Compared only after the box was answered, so a wrong text does not leave it open.
    if (caption != "■FileSave" || text != "ファイルの書き込みに失敗しました。\nConfig.dat")
        return ::testing::AssertionFailure() << "the message reads " << caption << ": " << text;
    return ::testing::AssertionSuccess();
}
