// Folder trees for tests, made and removed through the file-system layer so that the
// same test works natively and under Wine.
#pragma once

#include <stdint.h>

#include <string>

// A fresh empty folder in the system's temporary folder, whatever the current folder;
// its path ends with a backslash.
std::string TreeBaseMake();
// Removes a folder and everything below it; read-only bits do not stop it.
void TreeDelete(const std::string& folder);
// Creates the folders of `path` that are missing (path ends with a backslash or not).
void FolderMake(const std::string& path);
// Writes a file, creating its folders.
void FileMake(const std::string& path, const std::string& content);
bool PathExists(const std::string& path);
std::string FileContent(const std::string& path);
// The name of a path for the host's own calls (slashes natively).
std::string HostPath(const std::string& path);
// Makes `path` a symbolic link holding `named` (a path of the engine's form, or with
// `relative` the name alone of a folder-mate), creating its folders; 0 where the host
// makes none (Win32 builds), or on failure.
int SymbolicLinkMake(const std::string& named, const std::string& path, bool relative = false);
// Makes `path` a Linux symbolic link holding `text` as it stands (a Unix path such as
// ../outside/f.txt), made from the Linux side: natively, and under Wine through Linux's
// own call, for Wine makes none. 0 where there is no Linux side, or on failure.
int LinuxLinkMake(const std::string& text, const std::string& path);
// Makes the file `relative` (Unix form, with slashes) below the existing folder `base`,
// and the folders before it, from the Linux side, every name exactly as given: letter
// case, trailing dots and spaces, which Wine would fold or drop. 0 where there is no Linux
// side, or on failure.
int LinuxFileMake(const std::string& base, const std::string& relative, const std::string& content);
// Renames `from` to `to` (Unix forms below the existing folder `base`) from the Linux side,
// as another program does behind the run's back.
int LinuxRename(const std::string& base, const std::string& from, const std::string& to);

// Whether `path` itself is a Linux symbolic link, asked from the Linux side; false where
// there is none.
bool LinuxLinkIs(const std::string& path);
// What a symbolic link holds, as the host's path; empty for anything else.
std::string SymbolicLinkRead(const std::string& path);
// The mode bits of a name itself, not followed (natively); its read-only bit under Win32.
uint32_t ModeGet(const std::string& path);

// Sets the last write of the file `path` back by `seconds`, as if it had been written
// then.
void FileAgeSet(const std::string& path, int seconds);

// The last write of the file `path`, and the same set on a file, as a program does that
// puts a file's old time back after rewriting it.
uint64_t FileTimeGet(const std::string& path);
void FileTimeSet(const std::string& path, uint64_t written);

// A test's own tree, removed when the test ends.
struct TreeGuard {
    std::string Base = TreeBaseMake();
    ~TreeGuard() { TreeDelete(Base); }
};
