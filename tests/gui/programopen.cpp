#include "programopen.h"

#include "../testtree.h"

::testing::AssertionResult ProgramOpen(GuiProgram* program, const std::string& folder, const std::string& image,
                                       HWND* main)
{
    if (!image.empty()) FileMake(folder + "Config.dat", image);
    if (!ProgramStart(program, folder)) return ::testing::AssertionFailure() << "the program did not start";
    *main = MainWindowWait(program);
    if (!*main) return ::testing::AssertionFailure() << "no main window";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ProgramOpenPastFailedSave(GuiProgram* program, const std::string& folder, HWND* main,
                                                     std::string* caption, std::string* text)
{
    if (!ProgramStart(program, folder)) return ::testing::AssertionFailure() << "the program did not start";
    HWND box = MessageBoxWait(program);
    if (!box) return ::testing::AssertionFailure() << "no message of the start-up save";
    std::string shownCaption, shownText;
    MessageBoxRead(box, &shownCaption, &shownText);
    if (caption) *caption = shownCaption;
    if (text) *text = shownText;
    if (!MessageBoxAnswer(box)) return ::testing::AssertionFailure() << "the message did not go: " << shownText;
    *main = MainWindowWait(program);
    if (!*main) return ::testing::AssertionFailure() << "no main window after the message";
    return ::testing::AssertionSuccess();
}
