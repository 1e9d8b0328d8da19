// The progress record between a run's thread and the thread of its display.
#include "progressrecord.h"

#include <mutex>

// Guards every field below.
static std::mutex RecordLock;
static int RecordTaking;      // 1 while a display shows the record; writes are dropped otherwise
static RecordChanges Pending; // written since the last take

// Where the log's next text goes within `log`: after its last line break, or at its
// start when it has none (the display inserts `log` itself at the start of the log's
// last line). A trail byte is never a CR or an LF, so the search needs no lead bytes.
static size_t NextTextAt(const std::string& log)
{
    size_t lineBreak = log.rfind("\r\n");
    return lineBreak == std::string::npos ? 0 : lineBreak + 2;
}

static void PendingClear(void)
{
    Pending.Parts = 0;
    Pending.Log.clear();
    Pending.Status.clear();
    Pending.TotalBar = 0;
    Pending.FileBar = 0;
    Pending.Title.clear();
}

void RecordOpen(void)
{
    std::lock_guard<std::mutex> hold(RecordLock);
    PendingClear();
    RecordTaking = 1;
}

void RecordClose(void)
{
    std::lock_guard<std::mutex> hold(RecordLock);
    PendingClear();
    RecordTaking = 0;
}

void RecordLogAppend(const char* text)
{
    std::lock_guard<std::mutex> hold(RecordLock);
    if (!RecordTaking) return;
    Pending.Log.insert(NextTextAt(Pending.Log), text);
    Pending.Parts |= RecordLog;
}

void RecordStatusSet(const char* text)
{
    std::lock_guard<std::mutex> hold(RecordLock);
    if (!RecordTaking) return;
    Pending.Status = text;
    Pending.Parts |= RecordStatus;
}

void RecordTotalBarSet(int value)
{
    std::lock_guard<std::mutex> hold(RecordLock);
    if (!RecordTaking) return;
    Pending.TotalBar = value;
    Pending.Parts |= RecordTotalBar;
}

void RecordFileBarSet(int value)
{
    std::lock_guard<std::mutex> hold(RecordLock);
    if (!RecordTaking) return;
    Pending.FileBar = value;
    Pending.Parts |= RecordFileBar;
}

void RecordTitleSet(const char* text)
{
    std::lock_guard<std::mutex> hold(RecordLock);
    if (!RecordTaking) return;
    Pending.Title = text;
    Pending.Parts |= RecordTitle;
}

int RecordTake(RecordChanges* changes)
{
    std::lock_guard<std::mutex> hold(RecordLock);
    changes->Parts = Pending.Parts;
    // The log moves out whole; the latest values are copied, so that their strings keep
    // their room for the next writes.
    changes->Log.clear();
    changes->Log.swap(Pending.Log);
    changes->Status = Pending.Status;
    changes->TotalBar = Pending.TotalBar;
    changes->FileBar = Pending.FileBar;
    changes->Title = Pending.Title;
    Pending.Parts = 0;
    return changes->Parts;
}
