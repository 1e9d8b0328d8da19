// The picture of `make run` (windowpicture.exe): the program's main window alone, never
// a window that shows before it, and the program ended by its Exit.
#include <gtest/gtest.h>

#include "../testtree.h"
#include "guikit.h"
#include "programopen.h"

using WindowPictureTest = ProgramTest;

TEST_F(WindowPictureTest, OnlyTheMainWindowIsPicturedAndExitEndsTheProgram)
{
    // The start-up save fails, so a message of the program's shows before its window.
    FolderMake(Tree.Base + "Config.dat\\");
    ASSERT_TRUE(ProgramStart(&Program, Tree.Base));
    HWND box = MessageBoxWait(&Program);
    ASSERT_TRUE(box);

    std::string picture = Tree.Base + "main.bmp";
    std::wstring exe = WideFromUtf8(ExeFolderGet() + "windowpicture.exe");
    std::wstring commandLine = L"\"" + exe + L"\" \"" + WideFromUtf8(picture) + L"\"";
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    ASSERT_TRUE(CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &info));
    CloseHandle(info.hThread);
    // However long the box waits, nothing is pictured.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(info.hProcess, 1000));
    EXPECT_FALSE(PathExists(picture));

    ASSERT_TRUE(MessageBoxAnswer(box));
    HWND main = MainWindowWait(&Program);
    ASSERT_TRUE(main);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(main, &rect));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, GuiTimeout));
    DWORD pictured = 1;
    GetExitCodeProcess(info.hProcess, &pictured);
    CloseHandle(info.hProcess);
    EXPECT_EQ(0u, pictured);

    // A 24-bit BMP of the window's size.
    std::string image = FileContent(picture);
    ASSERT_GE(image.size(), sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER));
    const BITMAPINFOHEADER* header = (const BITMAPINFOHEADER*)(image.data() + sizeof(BITMAPFILEHEADER));
    EXPECT_EQ(header->biWidth, rect.right - rect.left);
    EXPECT_EQ(header->biHeight, rect.bottom - rect.top);
    DWORD code = 1;
    ASSERT_TRUE(ExitWait(&Program, &code));
    EXPECT_EQ(0u, code);
}
