// The portable half of the feedback channel: texts, limits and the cancel flag.
#include "feedback.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../platform/fs.h"
#include "../platform/utf.h"

std::atomic<int> CancelRequested(0);
std::atomic<int> ProgressOpen(0);

// The longest message and log text: a path at the long-path limit with the words
// around it. A longer text is cut at the end of its last whole character.
#define TextLimit (LongPathSize + 1024)
// The title holds 53 fixed bytes in UTF-8 and two counts of up to seven digits each.
#define TitleRoom 72

// Formats into a heap block of at most TextLimit bytes and the terminator; null when no
// memory is left.
static char* TextFormat(const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, format, args);
    char* text = nullptr;
    if (n >= 0) {
        // A longer text keeps one byte beyond the limit, which tells whether the limit
        // falls inside a character.
        size_t room = (size_t)n <= TextLimit ? (size_t)n + 1 : TextLimit + 2;
        text = (char*)malloc(room);
        if (text) {
            vsnprintf(text, room, format, again);
            text[Utf8CutFind(text, TextLimit)] = 0;
        }
    }
    va_end(again);
    return text;
}

int MessageShow(const char* caption, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* text = TextFormat(format, args);
    va_end(args);
    if (!caption || !caption[0]) caption = "Error";
    const char* shown = text ? text : "";
    DisplayMessageBox(caption, shown);
    DisplayTrace(caption);
    DisplayTrace(" : ");
    DisplayTrace(shown);
    DisplayTrace("\n");
    free(text);
    return 0;
}

void LogWrite(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* text = TextFormat(format, args);
    va_end(args);
    if (text) DisplayLogAppend(text);
    free(text);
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
    size_t n = Utf8CutFind(text, TitleRoom - 1);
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
