// A run over a pair of roots of the test's own, with the test double playing the
// windows: the double and the cancel flag reset, the settings record cleared, and the
// current slot (0 unless a test picks another before SetUp) pointing at the roots.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "../engine/feedback.h"
#include "../settings/settings.h"
#include "display_double.h"
#include "testtree.h"

struct RunFixture : ::testing::Test {
    TreeGuard Tree;
    std::string Source = Tree.Base + "src\\";
    std::string Target = Tree.Base + "dst\\";
    int Slot = 0;

    void SetUp() override
    {
        DoubleReset();
        CancelRequested = 0;
        Settings = SettingsRecord();
        Settings.SlotIndex = Slot;
        FolderMake(Source);
        FolderMake(Target);
        RootsSet(Source, Target);
    }
    void TearDown() override
    {
        Fs = FsSystem;
        CancelRequested = 0;
    }
    void RootsSet(const std::string& source, const std::string& target)
    {
        snprintf(Settings.SourceFolders[Settings.SlotIndex], PathSize, "%s", source.c_str());
        snprintf(Settings.TargetFolders[Settings.SlotIndex], PathSize, "%s", target.c_str());
    }
};
