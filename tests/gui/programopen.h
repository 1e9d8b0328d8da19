// The real program started for a test, over a Config.dat of the test's own, up to its
// main window.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "guikit.h"

// Writes `image` as Config.dat into `folder` (writes none when the image is empty),
// starts the program there and waits for its main window, given in `main`.
::testing::AssertionResult ProgramOpen(GuiProgram* program, const std::string& folder, const std::string& image,
                                       HWND* main);
// Starts the program in `folder`, where Config.dat cannot be written: answers the
// message of its failed start-up save, then waits for its main window, given in `main`.
// The message's caption and text in `caption` and `text` where they are asked for.
::testing::AssertionResult ProgramOpenPastFailedSave(GuiProgram* program, const std::string& folder, HWND* main,
                                                     std::string* caption = nullptr, std::string* text = nullptr);
