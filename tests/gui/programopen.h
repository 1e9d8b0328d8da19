// The real program started for a test in a tree of its own, over a Config.dat of the
// test's own, up to its main window, and ended by its Exit; and the message of a failed
// save of that file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../testtree.h"
#include "guikit.h"

// A test of the program in a folder tree of its own, the program's current directory.
// The program is ended before the tree goes: one left running by a failed test would
// keep its folder.
class ProgramTest : public ::testing::Test {
protected:
    TreeGuard Tree;
    GuiProgram Program;
    HWND Main = nullptr;

    void TearDown() override { ProgramEnd(&Program); }
};

// Writes `image` as Config.dat into `folder` (writes none when the image is empty),
// starts the program there and waits for its main window, given in `main`.
::testing::AssertionResult ProgramOpen(GuiProgram* program, const std::string& folder, const std::string& image,
                                       HWND* main);
// Presses Exit in the main window and waits for the program's end, with the code 0.
::testing::AssertionResult ProgramExit(GuiProgram* program, HWND main);
// Starts the program in `folder`, where Config.dat cannot be written: answers the
// message of its failed start-up save, then waits for its main window, given in `main`.
// The message's caption and text in `caption` and `text` where they are asked for.
::testing::AssertionResult ProgramOpenPastFailedSave(GuiProgram* program, const std::string& folder, HWND* main,
                                                     std::string* caption = nullptr, std::string* text = nullptr);
// Answers the message of a failed save of Config.dat, which must read as such.
::testing::AssertionResult SaveFailureAnswer(GuiProgram* program);
