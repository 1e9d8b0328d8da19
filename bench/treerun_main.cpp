// tp_treerun: one run of the run sequence over two folders, on a display that writes
// what the run shows to standard output, so that runs over real trees can be compared:
// every log text as it is (its "\r\n" included), and every message box as one line
// "message: caption: text" with the text's line ends written as "\n". It presses OK as
// soon as the finished run waits for it.
//
//   tp_treerun [--delete-files 0|1] [--subfolders 0|1] [--empty-folders 0|1]
//              [--workers N] SOURCE TARGET
//
// Defaults: delete nothing, search subfolders, keep empty folders, alone (--workers 0).
// With workers the devices are taken as not seeking, so that both roots are listed and
// compared ahead. Exit code 0 when the run returned 1.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../feedback/feedback.h"
#include "../engine/pool.h"
#include "../engine/run.h"

static int ButtonOk = 0;

void MessagePump(void)
{
    if (ButtonOk && ProgressOpen) ProgressOpen = 0;
}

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

void DisplayTrace(const char*) {}
void DisplayLogAppend(const char* text) { fputs(text, stdout); }
void DisplayStatusSet(const char*) {}
void DisplayTotalBarSet(int) {}
void DisplayFileBarSet(int) {}
void DisplayTitleSet(const char*) {}

int ProgressWindowCreate(void)
{
    ProgressOpen = 1;
    ButtonOk = 0;
    return 1;
}

void ProgressButtonSet(const char* caption) { ButtonOk = strcmp(caption, "OK") == 0; }
void RunSleep(int) {}
void ControlsEnable(int) {}

// A host path as a folder of the engine: backslashes between names and one at the end.
static int RootMake(const char* host, char* root)
{
    size_t n = strlen(host);
    if (n + 2 > PathSize) return 0;
    for (size_t i = 0; i < n; ++i) root[i] = host[i] == '/' ? '\\' : host[i];
    if (n == 0 || root[n - 1] != '\\') root[n++] = '\\';
    root[n] = 0;
    return 1;
}

static void Usage(void)
{
    fprintf(stderr, "usage: tp_treerun [--delete-files 0|1] [--subfolders 0|1] [--empty-folders 0|1] "
                    "[--workers N] SOURCE TARGET\n");
    exit(2);
}

int main(int argc, char** argv)
{
    int deleteFiles = 0, subfolders = 1, emptyFolders = 0, workers = 0;
    const char* roots[2] = {nullptr, nullptr};
    int rootCount = 0;
    for (int i = 1; i < argc; ++i) {
        int* option = nullptr;
        if (strcmp(argv[i], "--delete-files") == 0) option = &deleteFiles;
        else if (strcmp(argv[i], "--subfolders") == 0) option = &subfolders;
        else if (strcmp(argv[i], "--empty-folders") == 0) option = &emptyFolders;
        else if (strcmp(argv[i], "--workers") == 0) option = &workers;
        if (option) {
            if (i + 1 >= argc) Usage();
            *option = atoi(argv[++i]);
        } else if (argv[i][0] == '-' || rootCount == 2) {
            Usage();
        } else {
            roots[rootCount++] = argv[i];
        }
    }
    if (rootCount != 2 || workers < 0) Usage();
    RunWorkers = workers;
    RunDevices = 0;

    RunRequest request = RunRequest();
    if (!RootMake(roots[0], request.SourceRoot) || !RootMake(roots[1], request.TargetRoot)) {
        fprintf(stderr, "tp_treerun: a root is longer than %d bytes\n", PathSize - 2);
        return 2;
    }
    request.DeleteFiles = deleteFiles != 0;
    request.SearchSubfolders = subfolders != 0;
    request.DeleteEmptyFolders = emptyFolders != 0;
    int result = DeleteProcess(&request);
    fflush(stdout);
    return result == 1 ? 0 : 1;
}
