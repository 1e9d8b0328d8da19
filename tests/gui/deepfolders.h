// Folders of paths a test makes at and beyond the ANSI code page's length limit.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Folders a test makes itself through the plain wide calls, removed by it, last first,
// when it goes: before the tree that holds them.
struct DeepFolders {
    std::vector<std::string> Made;
    ~DeepFolders();
    // Makes one folder (its parent must exist) and records it.
    ::testing::AssertionResult Make(const std::string& path);
};
