// The deletion of an identical pair's target, and the checks it rests on: that the
// pair's two files are two, and that both are still the files compared.
#pragma once

#include <stdint.h>

#include "compare.h"

// Whether the pair's two open files are two different files: 1 when they are, 0 when
// they are one (an alias of one entry, a hard link), -1 when it cannot be told, which
// is never taken for two: the pair is then not deleted on the strength of its
// comparison. Fills the pair's identities from its open files, the ones compared.
int PairDistinctIs(FilePair* pair);
// Whether both files of an open pair are still the files their names lead to,
// unchanged since their open; `changed` names the first that is not.
int PairCurrentIs(const FilePair* pair, const char** changed);
// What TwinDelete keeps without trying: a target whose name is a link that the system
// cannot remove alone (it shows the link as the file it names, and would delete that
// file by the link's name as through the open file), and one whose name may be a link.
#define TwinLinkKept (-2)
#define TwinLinkUntold (-3)
// Deletes the target of an identical pair that FilePairCompare left open for its
// deletion; `attributes` are the target's listed bits. The read-only bit is cleared
// through the open file first and put back when the deletion fails. A link goes
// alone (FsLinkDelete), once its name is known to lead to the file compared still, and
// never through the open file, which is the file it names. 1 when the file is deleted
// (on Win32 it goes as the pair closes), 0 when that fails, -1 when either file is no
// longer the one compared, and both stay; `changed` then names that file. TwinLinkKept
// or TwinLinkUntold for a target that may not be deleted, and stays.
int TwinDelete(FilePair* pair, uint32_t attributes, const char** changed);
