// The portable half of the feedback channel: texts, limits and the cancel flag.
#include "feedback.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

std::atomic<int> CancelRequested(0);
std::atomic<int> ProgressOpen(0);

// Room of the formatted texts; the last bytes always stay zero.
#define MessageRoom 520
#define MessageLimit 518
#define LogRoom 620
#define LogLimit 618
// The title holds 37 fixed bytes in code page 932 and two counts of up to seven digits
// each. UTF-8, the native names' encoding, spends three bytes where code page 932
// spends two, so the native build gives the same text the room it needs there.
#ifdef _WIN32
#define TitleRoom 52
#else
#define TitleRoom 72
#endif

int MessageShow(const char* caption, const char* format, ...)
{
    char text[MessageRoom];
    memset(text, 0, sizeof text);
    va_list args;
    va_start(args, format);
    vsnprintf(text, MessageLimit + 1, format, args);
    va_end(args);
    if (!caption || !caption[0]) caption = "Error";
    DisplayMessageBox(caption, text);
    DisplayTrace(caption);
    DisplayTrace(" : ");
    DisplayTrace(text);
    DisplayTrace("\n");
    return 0;
}

void LogWrite(const char* format, ...)
{
    char text[LogRoom];
    text[LogLimit] = 0;
    text[LogLimit + 1] = 0;
    va_list args;
    va_start(args, format);
    vsnprintf(text, LogLimit + 1, format, args);
    va_end(args);
    DisplayLogAppend(text);
    MessagePump();
}

void StatusSet(const char* text)
{
    DisplayStatusSet(text);
    MessagePump();
}

int TotalProgressSet(int value)
{
    DisplayTotalBarSet(value);
    MessagePump();
    return CancelRequested;
}

int FileProgressSet(int value)
{
    DisplayFileBarSet(value);
    MessagePump();
    return CancelRequested;
}

// Counts of more than seven digits each would not fit the title; such a title is cut
// at its room.
static void TitleShow(const char* text)
{
    char title[TitleRoom];
    size_t n = strlen(text);
    if (n > TitleRoom - 1) n = TitleRoom - 1;
    memcpy(title, text, n);
    title[n] = 0;
    DisplayTitleSet(title);
}

int SourceTitleSet(int count)
{
    char text[2 * TitleRoom];
    snprintf(text, sizeof text, "同一ファイル：検索　元 %d ファイル", count);
    TitleShow(text);
    MessagePump();
    return CancelRequested;
}

int TargetTitleSet(int sourceCount, int count)
{
    char text[2 * TitleRoom];
    snprintf(text, sizeof text, "同一ファイル：検索 元 %d － 先 %dファイル", sourceCount, count);
    TitleShow(text);
    MessagePump();
    return CancelRequested;
}
