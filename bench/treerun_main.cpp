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
// compared ahead. Exit code 0 when the run returned 1, 1 when it refused the pair, 2 on
// a usage error or a root that does not fit, 3 when a root cannot be read: it cannot
// be listed (then nothing runs) or the run's search of it failed. The Win32 build takes its command line in UTF-16, so that a root holds
// every character the system's file names do.
//
// Standard output is fully buffered whatever it is: the C runtime under Wine takes a
// character device (/dev/null among them) for a console and would otherwise write it
// one byte at a time, each write asking the system whether the handle is a console.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <dirent.h>
#endif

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

// 1 once the run has logged the failed search of a root.
static int SearchFailed;

void DisplayLogAppend(const char* text)
{
    if (strncmp(text, "検索結果：", strlen("検索結果：")) == 0 && strstr(text, "の検索に失敗しました")) SearchFailed = 1;
    fputs(text, stdout);
}
void DisplayStatusSet(const char*) {}
void DisplayFileBarSet(int) {}
void DisplayTitleSet(const char*) {}

#ifdef _WIN32
// The UTF-16 form of a UTF-8 text.
static std::wstring WideGet(const char* text)
{
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(units > 0 ? units : 1, L'\0');
    if (units <= 0 || MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], units) <= 0) wide[0] = 0;
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

// The program's arguments in UTF-8, from its UTF-16 command line; false when the system
// cannot split it.
static bool ArgumentsGet(std::vector<std::string>* arguments)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return false;
    for (int i = 0; i < count; ++i) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(bytes > 0 ? bytes : 1, '\0');
        if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &text[0], bytes, nullptr, nullptr);
        text.resize(strlen(text.c_str()));
        arguments->push_back(text);
    }
    LocalFree(wide);
    return true;
}

// 1 when the folder `root` (as given) can be listed.
static int RootReadable(const char* root)
{
    std::wstring pattern = WideGet(root);
    if (pattern.empty()) return 0;
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    // Past the short-path limit the system takes the path as it stands only with the
    // long-path prefix.
    if (pattern.size() >= MAX_PATH && pattern.size() > 2 && pattern[1] == L':') pattern = L"\\\\?\\" + pattern;
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW(pattern.c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty drive root
    FindClose(listing);
    return 1;
}
#else
static int RootReadable(const char* root)
{
    DIR* folder = opendir(root);
    if (!folder) return 0;
    closedir(folder);
    return 1;
}
#endif

int main(int argc, char** argv)
{
    static char outputBuffer[1 << 16];
    setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
#ifdef _WIN32
    // The C runtime's argv is in the ANSI code page, which lacks most characters.
    std::vector<std::string> arguments;
    std::vector<char*> pointers;
    if (ArgumentsGet(&arguments)) {
        for (std::string& argument : arguments) pointers.push_back(&argument[0]);
        pointers.push_back(nullptr);
        argc = (int)arguments.size();
        argv = pointers.data();
    }
#endif
    RunOptions options = {0, 1, 0, 0, 0, {nullptr, nullptr}};
    RunOptionsRead(argc, argv,
                   "usage: tp_treerun [--delete-files 0|1] [--subfolders 0|1] [--empty-folders 0|1] "
                   "[--workers N|machine] [--devices asked|parallel|seeking] SOURCE TARGET",
                   &options, nullptr);
    for (const char* root : options.Roots) {
        if (!RootReadable(root)) {
            fprintf(stderr, "tp_treerun: the folder %s cannot be listed\n", root);
            return 3;
        }
    }
    RunRequest request;
    if (!RunRequestMake(&options, "tp_treerun", &request)) return 2;
    int result = DeleteProcess(&request);
    fflush(stdout);
    if (result == 1 && SearchFailed) return 3;
    return result == 1 ? 0 : 1;
}
