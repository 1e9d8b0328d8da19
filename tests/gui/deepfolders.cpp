/*
 * Creates folders with the wide call and records each success, so that the destructor, going
 * backwards, removes a child before its parent.
 */
#include "deepfolders.h"

#include "guikit.h"

DeepFolders::~DeepFolders()
{
    for (size_t n = Made.size(); n-- > 0;) RemoveDirectoryW(WideFromUtf8(Made[n]).c_str());
}

::testing::AssertionResult DeepFolders::Make(const std::string& path)
{
    if (!CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr))
        return ::testing::AssertionFailure() << path << " error " << GetLastError();
    Made.push_back(path);
    return ::testing::AssertionSuccess();
}
