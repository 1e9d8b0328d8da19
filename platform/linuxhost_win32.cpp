// The Linux system under Wine: the 32-bit Linux calls, made with int 0x80 from the
// program's own thread, and the one export of Wine's ntdll that gives a handle's
// Linux descriptor.
#include "linuxhost.h"

#include <string.h>

static long LinuxCall(long number, long a, long b, long c, long d)
{
#if defined(__i386__)
    long result;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d) : "memory");
    return result;
#else
    (void)number, (void)a, (void)b, (void)c, (void)d;
    return -38;  // ENOSYS: no such call from here
#endif
}

// The call numbers of 32-bit Linux, and the flag that keeps fstatat64 off a link.
static const long LinuxClose = 6, LinuxFstat64 = 197, LinuxFstatat64 = 300, LinuxUnlinkat = 301;
static const long LinuxAtRemoveDir = 0x200, LinuxNotEmpty = -39;
static const long LinuxAtSymlinkNoFollow = 0x100;

// The kernel's struct stat64 of 32-bit x86, whose 64-bit fields lie on 4 bytes: only
// the fields read here are named.
#pragma pack(push, 4)
struct LinuxStat64 {
    uint64_t Device;
    uint32_t Pad0;
    uint32_t InodeLow;
    uint32_t Mode;
    uint32_t Links;
    uint32_t User;
    uint32_t Group;
    uint64_t SpecialDevice;
    uint32_t Pad3;
    int64_t Size;
    uint32_t BlockSize;
    uint64_t Blocks;
    uint32_t Times[6];
    uint64_t Inode;
};
#pragma pack(pop)
static_assert(sizeof(LinuxStat64) == 96, "the kernel's struct stat64 of 32-bit x86");

typedef int(__cdecl* HandleToFd)(HANDLE handle, unsigned int access, int* descriptor, unsigned int* options);
typedef void(__cdecl* HostVersionGet)(const char** system, const char** release);

// Asked once; a race between two first askers gives both the same answers.
static volatile LONG HostAsked;
static int HostLinux;
static int HostWine;
static HandleToFd DescriptorGet;

static void HostAsk(void)
{
    if (HostAsked) return;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    HostVersionGet version = ntdll ? (HostVersionGet)(void*)GetProcAddress(ntdll, "wine_get_host_version") : nullptr;
    const char* system = nullptr;
    const char* release = nullptr;
    if (version) version(&system, &release);
    DescriptorGet = ntdll ? (HandleToFd)(void*)GetProcAddress(ntdll, "wine_server_handle_to_fd") : nullptr;
    HostWine = ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#if defined(__i386__)
    HostLinux = system && strcmp(system, "Linux") == 0 && DescriptorGet != nullptr;
#else
    HostLinux = 0;
#endif
    InterlockedExchange(&HostAsked, 1);
}

int LinuxHostIs(void)
{
    HostAsk();
    return HostLinux;
}

int WineHostIs(void)
{
    HostAsk();
    return HostWine;
}

int LinuxDescriptorOf(HANDLE folder)
{
    if (!LinuxHostIs()) return -1;
    int descriptor = -1;
    unsigned int options = 0;
    // Wine hands out a copy of its descriptor, the caller's to close.
    if (DescriptorGet(folder, 0, &descriptor, &options) != 0) return -1;
    return descriptor;
}

void LinuxDescriptorClose(int descriptor)
{
    if (descriptor >= 0) LinuxCall(LinuxClose, descriptor, 0, 0, 0);
}

int LinuxEntryLook(int descriptor, const char* name, LinuxEntry* entry)
{
    if (descriptor < 0 || !name[0]) return 0;
    LinuxStat64 st;
    memset(&st, 0, sizeof st);
    if (LinuxCall(LinuxFstatat64, descriptor, (long)name, (long)&st, LinuxAtSymlinkNoFollow) != 0) return 0;
    const uint32_t kind = st.Mode & 0170000;
    entry->Link = kind == 0120000;
    entry->Folder = kind == 0040000;
    entry->Inode = st.Inode;
    return 1;
}

int LinuxEntryRemove(int descriptor, const char* name, int folder)
{
    if (descriptor < 0 || !name[0]) return 0;
    long result = LinuxCall(LinuxUnlinkat, descriptor, (long)name, folder ? LinuxAtRemoveDir : 0, 0);
    return result == 0 ? 1 : result == LinuxNotEmpty ? -1 : 0;
}

int LinuxHandleIdentityGet(HANDLE h, uint64_t* device, uint64_t* inode)
{
    int descriptor = LinuxDescriptorOf(h);
    if (descriptor < 0) return 0;
    LinuxStat64 st;
    memset(&st, 0, sizeof st);
    long result = LinuxCall(LinuxFstat64, descriptor, (long)&st, 0, 0);
    LinuxDescriptorClose(descriptor);
    if (result != 0) return 0;
    *device = st.Device;
    *inode = st.Inode;
    return 1;
}
