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

// Appends `length` bytes of `part` to the text at `*at` within `room` bytes; what does not
// fit is dropped.
static void PartAppend(char* text, size_t room, size_t* at, const char* part, size_t length)
{
    if (*at >= room) return;
    if (length > room - *at) length = room - *at;
    memcpy(text + *at, part, length);
    *at += length;
}

// Writes `value` in decimal, padded with spaces to `width` as "%*d" pads it, into the
// end of the `DecimalRoom` bytes at `text`; returns where it begins there.
#define DecimalRoom 16
static size_t DecimalPut(char* text, int value, size_t width)
{
    size_t d = DecimalRoom;
    unsigned int magnitude = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
    do {
        text[--d] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) text[--d] = '-';
    while (DecimalRoom - d < width) text[--d] = ' ';
    return d;
}

void LogPairWrite(int number, const char* tag, const char* folder, const char* name)
{
    char digits[DecimalRoom];
    size_t d = DecimalPut(digits, number, 6);
    static const char Separator[] = "：";
    size_t tagLength = strlen(tag), folderLength = strlen(folder), nameLength = strlen(name);
    size_t length = (sizeof digits - d) + 2 * (sizeof Separator - 1) + tagLength + folderLength + nameLength + 2;
    // As TextFormat cuts: one byte beyond the limit tells whether it falls in a character.
    size_t room = length <= TextLimit ? length : TextLimit + 1;
    char small[512];
    char* text = room + 1 <= sizeof small ? small : (char*)malloc(room + 1);
    if (!text) return;
    size_t at = 0;
    PartAppend(text, room, &at, digits + d, sizeof digits - d);
    PartAppend(text, room, &at, Separator, sizeof Separator - 1);
    PartAppend(text, room, &at, tag, tagLength);
    PartAppend(text, room, &at, Separator, sizeof Separator - 1);
    PartAppend(text, room, &at, folder, folderLength);
    PartAppend(text, room, &at, name, nameLength);
    PartAppend(text, room, &at, "\r\n", 2);
    text[at] = 0;
    text[Utf8CutFind(text, TextLimit)] = 0;
    DisplayLogAppend(text);
    if (text != small) free(text);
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

// The title: its fixed words and up to two counts between them. It is set for every
// file listed, so it is composed without the formatter. Counts of more than seven digits
// each would not fit; such a title is cut at its room.
static void TitleShow(const char* head, int first, const char* middle, int second, const char* tail)
{
    char text[2 * TitleRoom];
    size_t at = 0;
    char digits[DecimalRoom];
    size_t d = DecimalPut(digits, first, 0);
    PartAppend(text, sizeof text - 1, &at, head, strlen(head));
    PartAppend(text, sizeof text - 1, &at, digits + d, DecimalRoom - d);
    PartAppend(text, sizeof text - 1, &at, middle, strlen(middle));
    if (tail) {
        d = DecimalPut(digits, second, 0);
        PartAppend(text, sizeof text - 1, &at, digits + d, DecimalRoom - d);
        PartAppend(text, sizeof text - 1, &at, tail, strlen(tail));
    }
    text[at] = 0;
    char title[TitleRoom];
    size_t n = Utf8CutFind(text, TitleRoom - 1);
    memcpy(title, text, n);
    title[n] = 0;
    DisplayTitleSet(title);
}

int SourceTitleSet(int count)
{
    TitleShow("同一ファイル：検索　元 ", count, " ファイル", 0, nullptr);
    MessagePump();
    return CancelRequested;
}

int TargetTitleSet(int sourceCount, int count)
{
    TitleShow("同一ファイル：検索 元 ", sourceCount, " － 先 ", count, "ファイル");
    MessagePump();
    return CancelRequested;
}
