// A display that shows nothing: the benchmark runs the real run sequence over it, so a
// run costs what it costs in the program minus the drawing of the windows.
#include "silent_display.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "../feedback/feedback.h"

SilentCounts Silent;
int64_t (*CompareOpens)(void);
int SilentCancelAtCompare = 0;

double ClockNow(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double ThreadCpuNow(void)
{
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int PrefixIs(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// A numbered line of the same-file pass: "%6d：tag：path", the number right-aligned.
static const char* NumberedLineTag(const char* text)
{
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return nullptr;
    while (*p >= '0' && *p <= '9') ++p;
    return p;
}

void DisplayMessageBox(const char* caption, const char* text)
{
    ++Silent.Messages;
    fprintf(stderr, "message: %s: %s\n", caption, text);
}

void DisplayLogAppend(const char* text)
{
    ++Silent.LogTexts;
    static const struct {
        const char* Prefix;
        SilentStage Stage;
    } stages[] = {
        {"■検索元の検索を開始します", StageSourceSearch},
        {"■検索先の検索を開始します", StageTargetSearch},
        {"■ファイルの比較及び削除を開始します", StageCompare},
        {"■空のサブフォルダを削除します", StageEmptyFolders},
        {"■使用したメモリーを解放します。", StageRelease},
        {"■処理が終了しました", StageEnd},
        {"■処理が中断されました", StageEnd},
    };
    if (text[0] != ' ' && (text[0] < '0' || text[0] > '9')) {
        for (const auto& s : stages) {
            if (PrefixIs(text, s.Prefix)) {
                // The memory is read before the pass's clocks start, so that its cost is
                // not the pass's.
                if (s.Stage == StageCompare) {
                    MemoryFactsGet(&Silent.AtCompare);
                    if (CompareOpens) Silent.OpensAtCompare = CompareOpens();
                    if (SilentCancelAtCompare) CancelRequested = 1;
                }
                if (s.Stage == StageRelease) MemoryFactsGet(&Silent.AtRelease);
                if (s.Stage == StageEnd) MemoryFactsGet(&Silent.AtEnd);
                Silent.StageCpu[s.Stage] = ThreadCpuNow();
                if (PrefixIs(text, "■処理が中断されました")) Silent.Interrupted = 1;
                Silent.StageStart[s.Stage] = ClockNow();
                return;
            }
        }
        return;
    }
    const char* tag = NumberedLineTag(text);
    if (!tag) return;
    if (PrefixIs(tag, "：同一：") || PrefixIs(tag, "：削除：")) ++Silent.SameLines;
    else if (PrefixIs(tag, "：例外：")) ++Silent.ExceptionLines;
}

void DisplayStatusSet(const char*) { ++Silent.StatusTexts; }

void DisplayFileBarSet(int value)
{
    if (value == 0) ++Silent.CompareStarts;
}

void DisplayTitleSet(const char*)
{
    // Titles come from the two searches; those after the target search began are its.
    if (Silent.StageStart[StageTargetSearch] != 0) ++Silent.TargetTitles;
}
