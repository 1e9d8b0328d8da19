// tp_treerun: one run of the run sequence over two folders, on a display that writes
// what the run shows to standard output, so that runs over real trees can be compared:
// every log text as it is (its "\r\n" included), and every message box as one line
// "message: caption: text" with the text's line ends written as "\n". It presses OK as
// soon as the finished run waits for it.
//
//   tp_treerun [--delete-files 0|1] [--subfolders 0|1] [--empty-folders 0|1]
//              [--workers N|machine] [--devices asked|parallel|seeking] SOURCE TARGET
//
// Defaults: delete nothing, search subfolders, keep empty folders, alone (--workers 0),
// and the devices taken as not seeking, so that with workers both roots are listed and
// compared ahead. Exit code 0 when the run returned 1.
#include <stdio.h>

#include "../feedback/feedback.h"
#include "runsetup.h"

void DisplayMessageBox(const char* caption, const char* text)
{
    fputs("message: ", stdout);
    fputs(caption, stdout);
    fputs(": ", stdout);
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') fputs("\\n", stdout);
        else fputc(*p, stdout);
    }
    fputc('\n', stdout);
}

void DisplayLogAppend(const char* text) { fputs(text, stdout); }
void DisplayStatusSet(const char*) {}
void DisplayFileBarSet(int) {}
void DisplayTitleSet(const char*) {}

int main(int argc, char** argv)
{
    RunOptions options = {0, 1, 0, 0, 0, {nullptr, nullptr}};
    RunOptionsRead(argc, argv,
                   "usage: tp_treerun [--delete-files 0|1] [--subfolders 0|1] [--empty-folders 0|1] "
                   "[--workers N|machine] [--devices asked|parallel|seeking] SOURCE TARGET",
                   &options, nullptr);
    RunRequest request;
    if (!RunRequestMake(&options, "tp_treerun", &request)) return 2;
    int result = DeleteProcess(&request);
    fflush(stdout);
    return result == 1 ? 0 : 1;
}
