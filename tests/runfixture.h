// A run over a pair of roots of the test's own, with the test double playing the
// windows: the double and the cancel flag reset, and a run request over the roots with
// every option off.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "../feedback/feedback.h"
#include "../engine/pool.h"
#include "../engine/run.h"
#include "display_double.h"
#include "testtree.h"

struct RunFixture : ::testing::Test {
    TreeGuard Tree;
    std::string Source = Tree.Base + "src\\";
    std::string Target = Tree.Base + "dst\\";
    RunRequest Request = RunRequest();

    void SetUp() override
    {
        DoubleReset();
        CancelRequested = 0;
        FolderMake(Source);
        FolderMake(Target);
        RootsSet(Source, Target);
    }
    void TearDown() override
    {
        PoolOrphansWait();
        Fs = FsSystem;
        CancelRequested = 0;
    }
    void RootsSet(const std::string& source, const std::string& target)
    {
        snprintf(Request.SourceRoot, sizeof Request.SourceRoot, "%s", source.c_str());
        snprintf(Request.TargetRoot, sizeof Request.TargetRoot, "%s", target.c_str());
    }
    int RequestRun() { return DeleteProcess(&Request); }
};
