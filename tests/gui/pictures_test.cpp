// The pictures of the README, taken from the real program: the main window over a
// folder pair, and the progress window of that pair's finished run. Not part of the
// test run; tools/pictures runs it and turns the pictures into docs/*.png.
#include <gtest/gtest.h>

#include "../testtree.h"
#include "guikit.h"
#include "programopen.h"

using Pictures = ProgramTest;

TEST_F(Pictures, DISABLED_ReadmePictures)
{
    // A photo folder and an old backup of it on the prefix's drive C:, where a user's
    // folders would be.
    const std::string source = "C:\\写真\\";
    const std::string backup = "C:\\バックアップ\\";
    const std::string target = backup + "写真\\";
    TreeDelete(source);
    TreeDelete(backup);
    const char* same[] = {"2023\\花火.jpg", "2023\\海.jpg", "2024\\桜.jpg", "2024\\旅行\\京都.jpg",
                          "2024\\旅行\\奈良.jpg", "メモ.txt"};
    for (const char* name : same) {
        std::string content = std::string("picture of ") + name;
        FileMake(source + name, content);
        FileMake(target + name, content);
    }
    FileMake(source + "2024\\猫.jpg", "the cat, retouched");
    FileMake(target + "2024\\猫.jpg", "the cat, original!");  // same size, other bytes
    FileMake(target + "2022\\古い写真.jpg", "only in the backup");
    FolderMake(target + "2023\\空\\");

    std::string image = ConfigPairImage(source, target, 1, 1, 1);
    ConfigIntPut(&image, ConfigWindowXOffset, 20);
    ConfigIntPut(&image, ConfigWindowYOffset, 20);

    ASSERT_TRUE(ProgramOpen(&Program, Tree.Base, image, &Main));
    Sleep(300);  // let the window finish painting
    std::string folder = ExeFolderGet() + "..\\";
    EXPECT_TRUE(ScreenshotSave(Main, folder + "picture-main-window.bmp"));

    ItemClick(Main, IDC_RUN);
    HWND progress = ProgressWindowWait(&Program);
    ASSERT_TRUE(progress);
    ASSERT_TRUE(RunEndWait(progress));
    Sleep(300);
    EXPECT_TRUE(ScreenshotSave(progress, folder + "picture-run-finished.bmp"));
    ASSERT_TRUE(OkPress(progress, Main));
    CommandPost(Main, IDC_EXIT);
    DWORD code = 1;
    EXPECT_TRUE(ExitWait(&Program, &code));
    EXPECT_EQ(0u, code);
    TreeDelete(source);
    TreeDelete(backup);
}
