/*
 * Turns a file list into plain strings and answers folder listings from a static map instead of a
 * disk. ListingsScriptedUse must run before the code under test; it replaces three entries of Fs,
 * which stay replaced until the caller restores them. Each start then allocates a cursor that the
 * matching end deletes.
 */
#include "listkit.h"

std::vector<std::string> Paths(const FileList& head)
{
    std::vector<std::string> paths;
    for (const FileEntry* e = FileListFirst(&head); e; e = FileListNext(e))
        paths.push_back(std::string(FileEntryFolder(e)) + e->Name);
    return paths;
}

void ListClear(FileList& head)
{
    FileListFree(&head, 0, 1, nullptr);
}

#include <stdio.h>

#include <map>

#include "../platform/fs.h"

static std::map<std::string, std::vector<ScriptedEntry>> ScriptedFolders;
static std::vector<std::string> ScriptedAsked;

struct ScriptedListing {
    std::vector<ScriptedEntry> Entries;
    size_t Next;
};

static int ScriptedRecordFill(ScriptedListing* listing, FindRecord* record)
{
    if (listing->Next >= listing->Entries.size()) return 0;
    const ScriptedEntry& e = listing->Entries[listing->Next++];
    *record = FindRecord();
    record->Attributes = e.Folder ? AttrDirectory : AttrArchive;
    // A name of NameSize bytes or more is cut to leave room for the terminator.
    snprintf(record->FileName, NameSize, "%s", e.Name.c_str());
    return 1;
}

static FsListing ScriptedListingStart(const char* pattern, FindRecord* record)
{
    // Noted before the lookup, so patterns that fail to list are recorded too.
    ScriptedAsked.push_back(pattern);
    auto at = ScriptedFolders.find(pattern);
    if (at == ScriptedFolders.end()) return nullptr;
    // The two dot entries keep even an empty folder's listing non-empty, so the first fill below
    // cannot fail. With two scripted entries, the start gives ".", three next calls succeed and
    // the fourth returns 0.
    ScriptedListing* listing = new ScriptedListing{{{".", true}, {"..", true}}, 0};
    listing->Entries.insert(listing->Entries.end(), at->second.begin(), at->second.end());
    ScriptedRecordFill(listing, record);
    return listing;
}
static int ScriptedListingNext(FsListing listing, FindRecord* record)
{
    return ScriptedRecordFill((ScriptedListing*)listing, record);
}
static void ScriptedListingEnd(FsListing listing) { delete (ScriptedListing*)listing; }

void ListingsScriptedUse(const std::vector<std::pair<std::string, std::vector<ScriptedEntry>>>& folders)
{
    ScriptedFolders.clear();
    // A pattern given twice keeps its last entries.
    for (const auto& f : folders) ScriptedFolders[f.first] = f.second;
    ScriptedAsked.clear();
    Fs.ListingStart = ScriptedListingStart;
    Fs.ListingNext = ScriptedListingNext;
    Fs.ListingEnd = ScriptedListingEnd;
}

std::vector<std::string> ListingsAsked() { return ScriptedAsked; }
