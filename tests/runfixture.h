// A run over a pair of roots of the test's own, with the test double playing the
// windows: the double and the cancel flag reset, and a run request over the roots with
// every option off (FullRunFixture: every option on).
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "../feedback/feedback.h"
#include "../engine/pool.h"
#include "../engine/run.h"
#include "display_double.h"
#include "runlog.h"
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
    // Every option on: files deleted, subfolders searched, emptied folders removed.
    void OptionsAllSet()
    {
        Request.DeleteFiles = 1;
        Request.SearchSubfolders = 1;
        Request.DeleteEmptyFolders = 1;
    }

    // The log's numbered lines, each without its number: "：削除：a.txt\r\n".
    std::vector<std::string> Numbered()
    {
        std::vector<std::string> lines;
        for (const std::string& line : DoubleTexts(ShowLog))
            if (line.size() > 6 && line.find_first_not_of(" 0123456789") == 6) lines.push_back(line.substr(6));
        return lines;
    }
};

// A run with every option on.
struct FullRunFixture : RunFixture {
    void SetUp() override
    {
        RunFixture::SetUp();
        OptionsAllSet();
    }
};
