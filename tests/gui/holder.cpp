// Another program on the same files as a run: a Win32 console process of its own, since
// share modes are what one process's open does to another's. Two tasks:
//
//   holder hold LIST READY RELEASE
//     opens every file of LIST for reading, each line "none PATH" (sharing nothing) or
//     "read PATH" (sharing reading only), sets the named event READY once all are open
//     and keeps them open until the named event RELEASE is set. Exit code 0; 2 when a
//     file cannot be opened (READY is then never set).
//
//   holder rewrite LIST REPORT
//     goes through the paths of LIST one after the other, opening each for writing as
//     an ordinary editor would (sharing reading only). Where the open succeeds it
//     replaces the file's bytes: lines at even positions get the same bytes in upper
//     case (the same size), the others their old bytes and " rewritten" (a new size).
//     REPORT receives one line "PATH<TAB>NEW BYTES" for every file changed, then a
//     last line "end changed C refused R missing M failed F". Exit code 0.
//
// Paths and texts are UTF-8; files must be small (the first 4 KiB are rewritten).
#include <windows.h>

#include <string>
#include <vector>

static std::wstring WideOf(const std::string& text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), &wide[0], n);
    return wide;
}

static std::string Utf8Of(const wchar_t* wide)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 1 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], n, nullptr, nullptr);
    return text;
}

static bool LinesRead(const std::string& path, std::vector<std::string>* lines)
{
    HANDLE file = CreateFileW(WideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    CloseHandle(file);
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        if (end > at) lines->push_back(content.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

static bool FileWrite(const std::string& path, const std::string& content)
{
    HANDLE file = CreateFileW(WideOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = WriteFile(file, content.data(), (DWORD)content.size(), &put, nullptr) && put == content.size();
    CloseHandle(file);
    return ok;
}

static int Hold(const std::string& list, const std::string& ready, const std::string& release)
{
    std::vector<std::string> lines;
    if (!LinesRead(list, &lines)) return 2;
    HANDLE readyEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, WideOf(ready).c_str());
    HANDLE releaseEvent = OpenEventW(SYNCHRONIZE, FALSE, WideOf(release).c_str());
    if (!readyEvent || !releaseEvent) return 2;
    std::vector<HANDLE> held;
    for (const std::string& line : lines) {
        size_t cut = line.find(' ');
        if (cut == std::string::npos) return 2;
        std::string mode = line.substr(0, cut);
        DWORD share = mode == "read" ? FILE_SHARE_READ : 0;
        if (mode != "read" && mode != "none") return 2;
        HANDLE file = CreateFileW(WideOf(line.substr(cut + 1)).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 2;
        held.push_back(file);
    }
    SetEvent(readyEvent);
    // The test that started it releases it; should that test die, the holder does not
    // outlive it by long.
    WaitForSingleObject(releaseEvent, 600000);
    for (HANDLE file : held) CloseHandle(file);
    return 0;
}

static int Rewrite(const std::string& list, const std::string& reportPath)
{
    std::vector<std::string> paths;
    if (!LinesRead(list, &paths)) return 2;
    std::string report;
    int changed = 0, refused = 0, missing = 0, failed = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        HANDLE file = CreateFileW(WideOf(paths[i]).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
                ++refused;
            } else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                ++missing;
            } else {
                ++failed;
            }
            continue;
        }
        char buffer[4096];
        DWORD got = 0;
        std::string bytes;
        if (ReadFile(file, buffer, sizeof buffer, &got, nullptr)) bytes.assign(buffer, got);
        if (i % 2 == 0) {
            for (char& c : bytes)
                if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        } else {
            bytes += " rewritten";
        }
        DWORD put = 0;
        bool ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
                  WriteFile(file, bytes.data(), (DWORD)bytes.size(), &put, nullptr) && put == bytes.size() &&
                  SetEndOfFile(file);
        CloseHandle(file);
        if (!ok) {
            ++failed;
            continue;
        }
        ++changed;
        report += paths[i] + "\t" + bytes + "\n";
    }
    report += "end changed " + std::to_string(changed) + " refused " + std::to_string(refused) + " missing " +
              std::to_string(missing) + " failed " + std::to_string(failed) + "\n";
    return FileWrite(reportPath, report) ? 0 : 2;
}

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return 2;
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(Utf8Of(arguments[i]));
    LocalFree(arguments);
    if (args.size() == 5 && args[1] == "hold") return Hold(args[2], args[3], args[4]);
    if (args.size() == 4 && args[1] == "rewrite") return Rewrite(args[2], args[3]);
    return 2;
}
