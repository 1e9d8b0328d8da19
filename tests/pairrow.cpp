/*
 * Creates empty source files and lists them, since their order is known only once they exist, then
 * fills the n-th listed file and its target as the n-th letter asks.
 */
#include "pairrow.h"

#include <stdio.h>

#include <stdexcept>

#include "../engine/compare.h"
#include "../platform/fs.h"
#include "../platform/fs_testaid.h"
#include "testtree.h"

std::vector<std::string> PairRowMake(const std::string& source, const std::string& target, const std::string& layout,
                                     int age)
{
    FolderMake(source);
    FolderMake(target);
    for (size_t k = 0; k < layout.size(); ++k) {
        char name[16];
        snprintf(name, sizeof name, "p%03u", (unsigned)k);
        FileMake(source + name, "");
    }
    std::vector<std::string> names;
    FindRecord record;
    FsListing listing = FsListingStart((source + "*.*").c_str(), &record);
    if (!listing) throw std::runtime_error("cannot list " + source);
    do {
        std::string name = record.FileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FsListingNext(listing, &record));
    FsListingEnd(listing);
    // Names and letters match by index alone, so the source folder must hold no other entries
    // beforehand.
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        char kind = layout[k];
        // Behind the full chunk of an 'L', the 9 bytes of "pair p013" fall into a second one.
        std::string content = (kind == 'L' ? std::string(CompareChunk, 'L') : "") + "pair " + name;
        FileMake(source + name, content);
        if (kind == 'm') {
            if (!FsHardLinkCreate((source + name).c_str(), (target + name).c_str()))
                throw std::runtime_error("cannot link " + name);
        } else {
            // The size stays equal: "pair p013" becomes "pair p012".
            if (kind != 'i') content.back() ^= 1;
            FileMake(target + name, content);
        }
        if (age) {
            FileAgeSet(source + name, age);
            // An 'm' target shares its source's file, and so its time.
            if (kind != 'm') FileAgeSet(target + name, age);
        }
    }
    return names;
}
