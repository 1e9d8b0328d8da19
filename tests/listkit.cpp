#include "listkit.h"

std::vector<std::string> Paths(const FileList& head)
{
    std::vector<std::string> paths;
    for (const FileEntry* e = head.Next; e; e = e->Next) paths.push_back(e->RelativePath);
    return paths;
}

void ListClear(FileList& head)
{
    FileListFree(head.Next, 0, 1, nullptr);
    head.Next = nullptr;
}
