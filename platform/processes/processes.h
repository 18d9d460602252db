// Processes of the simulated machine: command line, program entry and exit, creation (CreateProcessW runs one
// of our Linux programs installed at a Windows path of the machine), process handles and their exit codes,
// termination, the process snapshot, and anonymous pipes for a child's standard handles. Every process of
// the machine has an entry in the machine's process table (kernel.shm), which is what other processes see.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/objects/handles.h"
#include "platform/processes/threads/threads.h"  // STILL_ACTIVE, CREATE_SUSPENDED, ResumeThread
#include "platform/base/types.h"

// Process access rights.
constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_CREATE_THREAD = 0x0002;
constexpr DWORD PROCESS_VM_OPERATION = 0x0008;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_VM_WRITE = 0x0020;
constexpr DWORD PROCESS_DUP_HANDLE = 0x0040;
constexpr DWORD PROCESS_CREATE_PROCESS = 0x0080;
constexpr DWORD PROCESS_SET_QUOTA = 0x0100;
constexpr DWORD PROCESS_SET_INFORMATION = 0x0200;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_SUSPEND_RESUME = 0x0800;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

// Creation flags. Console, window and group flags are accepted and change nothing here; of the priority
// classes, IDLE_PRIORITY_CLASS and BELOW_NORMAL_PRIORITY_CLASS lower the child's priority as GetPriorityClass
// reads it, the others leave it the creator's.
constexpr DWORD DEBUG_PROCESS = 0x00000001;
constexpr DWORD DEBUG_ONLY_THIS_PROCESS = 0x00000002;
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x00000080;
constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000;
constexpr DWORD EXTENDED_STARTUPINFO_PRESENT = 0x00080000;
constexpr DWORD CREATE_BREAKAWAY_FROM_JOB = 0x01000000;
constexpr DWORD CREATE_DEFAULT_ERROR_MODE = 0x04000000;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;

// Show commands of STARTUPINFOW and the shell (the machine shows no windows; they are passed on as given).
constexpr WORD SW_HIDE = 0;
constexpr WORD SW_SHOWNORMAL = 1;
constexpr WORD SW_SHOW = 5;

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Attribute lists of STARTUPINFOEXW (with EXTENDED_STARTUPINFO_PRESENT, cb = sizeof(STARTUPINFOEXW)). The
// machine honours a parent process (a handle with PROCESS_CREATE_PROCESS: the child is that process's child
// and runs with its token and in its session) and a handle list (only those inheritable handles reach the
// child). It runs no protected processes: CREATE_PROTECTED_PROCESS fails with ERROR_NOT_SUPPORTED.
struct PROC_THREAD_ATTRIBUTE_LIST;
using LPPROC_THREAD_ATTRIBUTE_LIST = PROC_THREAD_ATTRIBUTE_LIST*;
constexpr DWORD_PTR PROC_THREAD_ATTRIBUTE_PARENT_PROCESS = 0x00020000;
constexpr DWORD_PTR PROC_THREAD_ATTRIBUTE_HANDLE_LIST = 0x00020002;
constexpr DWORD_PTR PROC_THREAD_ATTRIBUTE_PROTECTION_LEVEL = 0x0002000B;
constexpr DWORD CREATE_PROTECTED_PROCESS = 0x00040000;
constexpr DWORD PROTECTION_LEVEL_SAME = 0xFFFFFFFF;

struct STARTUPINFOEXW {
  STARTUPINFOW StartupInfo;
  LPPROC_THREAD_ATTRIBUTE_LIST lpAttributeList;
};
using LPSTARTUPINFOEXW = STARTUPINFOEXW*;

// With no list, `*size` receives the bytes needed for `count` attributes (ERROR_INSUFFICIENT_BUFFER).
BOOL WINAPI InitializeProcThreadAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count, DWORD flags,
                                              PSIZE_T size);
// The value is referenced, not copied: it must outlive the CreateProcess call. ERROR_GEN_FAILURE when the
// list is full, ERROR_NOT_SUPPORTED for an attribute the machine does not know, ERROR_BAD_LENGTH for a size
// that does not fit the attribute.
BOOL WINAPI UpdateProcThreadAttribute(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags, DWORD_PTR attribute,
                                      PVOID value, SIZE_T size, PVOID previous, PSIZE_T return_size);
void WINAPI DeleteProcThreadAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list);

// Starts a program of the machine. The child receives the exact command line, its image path, this
// process's id, the machine, its current directory and its Windows environment (lpEnvironment, wide with
// CREATE_UNICODE_ENVIRONMENT, else narrow UTF-8; or this process's). With STARTF_USESTDHANDLES and
// bInheritHandles, inheritable pipe and file handles become the child's standard handles. Errors:
// ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND, ERROR_BAD_EXE_FORMAT for a file that is not one of our
// programs, ERROR_DIRECTORY for a bad lpCurrentDirectory, ERROR_NOT_SUPPORTED for debugging and extended
// startup information.
BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                           LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                           BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                           LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation);
// The narrow form: strings are UTF-8, as every narrow string of this system.
BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation);

// ERROR_INVALID_PARAMETER for a pid that names no running process of the machine.
HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// STILL_ACTIVE while the process runs; the full 32-bit code afterwards.
BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// Records the exit code and kills the process; ERROR_ACCESS_DENIED when it has already ended.
BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
DWORD WINAPI GetProcessId(HANDLE Process);
DWORD WINAPI GetCurrentProcessId();
constexpr DWORD PROCESS_NAME_NATIVE = 0x00000001;
// Only the Win32 form (dwFlags 0). On success *lpdwSize is the length without the terminator.
BOOL WINAPI QueryFullProcessImageNameW(HANDLE hProcess, DWORD dwFlags, LPWSTR lpExeName, PDWORD lpdwSize);
// Creation and exit time on the machine clock; kernel and user time from the host.
BOOL WINAPI GetProcessTimes(HANDLE hProcess, LPFILETIME lpCreationTime, LPFILETIME lpExitTime,
                            LPFILETIME lpKernelTime, LPFILETIME lpUserTime);

// The priority class that the process's Linux nice value stands for.
DWORD WINAPI GetPriorityClass(HANDLE hProcess);

// The calling process's place in the shutdown order, kept in its process table entry: every process starts
// at level 0x280 without flags. Levels above 0x4FF and flags other than SHUTDOWN_NORETRY are refused with
// ERROR_INVALID_PARAMETER.
constexpr DWORD SHUTDOWN_NORETRY = 0x00000001;
BOOL WINAPI GetProcessShutdownParameters(LPDWORD lpdwLevel, LPDWORD lpdwFlags);
BOOL WINAPI SetProcessShutdownParameters(DWORD dwLevel, DWORD dwFlags);

struct PROCESS_MEMORY_COUNTERS {
  DWORD cb;
  DWORD PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
};
using PPROCESS_MEMORY_COUNTERS = PROCESS_MEMORY_COUNTERS*;
// Working set and page file figures from the host's view of the process; `cb` must hold the structure.
BOOL WINAPI K32GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD cb);

// Snapshots (tool help): the live processes of the machine's process table, the threads of all of them
// (TH32CS_SNAPTHREAD, whatever the process id), and the modules a process has loaded (TH32CS_SNAPMODULE, of
// `th32ProcessID`, 0 for the calling process; its image first; ERROR_INVALID_PARAMETER for a process that is
// not running). Heap lists are not kept (ERROR_NOT_SUPPORTED when asked for alone).
constexpr DWORD TH32CS_SNAPHEAPLIST = 0x00000001;
constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
constexpr DWORD TH32CS_SNAPTHREAD = 0x00000004;
constexpr DWORD TH32CS_SNAPMODULE = 0x00000008;
constexpr DWORD TH32CS_SNAPMODULE32 = 0x00000010;
constexpr DWORD TH32CS_SNAPALL = 0x0000000F;
constexpr DWORD TH32CS_INHERIT = 0x80000000;

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];
};
using LPPROCESSENTRY32W = PROCESSENTRY32W*;

struct THREADENTRY32 {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ThreadID;
  DWORD th32OwnerProcessID;
  LONG tpBasePri;
  LONG tpDeltaPri;
  DWORD dwFlags;
};
using LPTHREADENTRY32 = THREADENTRY32*;

constexpr DWORD MAX_MODULE_NAME32 = 255;

struct MODULEENTRY32W {
  DWORD dwSize;
  DWORD th32ModuleID;
  DWORD th32ProcessID;
  DWORD GlblcntUsage;
  DWORD ProccntUsage;
  BYTE* modBaseAddr;
  DWORD modBaseSize;
  HMODULE hModule;
  WCHAR szModule[MAX_MODULE_NAME32 + 1];
  WCHAR szExePath[MAX_PATH];
};
using LPMODULEENTRY32W = MODULEENTRY32W*;

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
// ERROR_BAD_LENGTH when dwSize is smaller than the structure, ERROR_NO_MORE_FILES after the last entry.
BOOL WINAPI Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
BOOL WINAPI Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
BOOL WINAPI Thread32First(HANDLE hSnapshot, LPTHREADENTRY32 lpte);
BOOL WINAPI Thread32Next(HANDLE hSnapshot, LPTHREADENTRY32 lpte);
BOOL WINAPI Module32FirstW(HANDLE hSnapshot, LPMODULEENTRY32W lpme);
BOOL WINAPI Module32NextW(HANDLE hSnapshot, LPMODULEENTRY32W lpme);

// An anonymous pipe: the read end and the write end. ReadFile on the read end fails with
// ERROR_BROKEN_PIPE once every write end is closed; WriteFile with no reader left fails with ERROR_NO_DATA.
BOOL WINAPI CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe, LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD nSize);
// Anonymous pipes only, and only the count of the bytes waiting (a buffer to copy them into gives
// ERROR_NOT_SUPPORTED). ERROR_BROKEN_PIPE once nothing waits and every write end is closed.
BOOL WINAPI PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD size, LPDWORD bytes_read, LPDWORD total_available,
                          LPDWORD bytes_left_this_message);

// The command line this process was started with, exactly as its creator passed it.
LPWSTR WINAPI GetCommandLineW();
// Splits a command line by the rules of the Windows C runtime. Free the result with LocalFree.
LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR command_line, int* count);
// Reads the simulated address space of a process (see platform/base/native.h). Needs PROCESS_VM_READ.
// ERROR_PARTIAL_COPY when the range is not wholly readable (*bytes_read says how much was copied),
// ERROR_NOACCESS for a missing buffer.
BOOL WINAPI ReadProcessMemory(HANDLE process, LPCVOID base, LPVOID buffer, SIZE_T size, SIZE_T* bytes_read);
// Records the exit code with the machine and ends the process; from then on RtlDllShutdownInProgress answers
// TRUE. Once per process: a later call from another thread waits for the end, one from the exit itself ends at once.
[[noreturn]] void WINAPI ExitProcess(UINT exit_code);

namespace plx::platform {

// Attaches a starting program to its machine (called by the program entry before wmain/wWinMain).
void enter_program();
// The command line without the program name, as wWinMain receives it.
LPWSTR command_line_arguments();

struct process_info {
  DWORD pid;
  DWORD parent_pid;
  std::wstring image;           // Windows path; empty for a process started from outside the machine
  std::uint64_t start_filetime;  // machine clock
};
// The running processes of the current machine, oldest first (for the `machine processes` tool).
std::vector<process_info> list_processes();

}  // namespace plx::platform

// The NT device path ("\Device\HarddiskVolume3\...") of the file mapped at `address` in the current process:
// a module handle or any address inside a loaded module. Only the current process can be asked
// (ERROR_ACCESS_DENIED otherwise); a module outside the machine's drives has no device path
// (ERROR_FILE_NOT_FOUND), nor has an address outside every module (ERROR_INVALID_ADDRESS).
// Returns the characters stored without the terminator; a buffer too small gets the truncated, terminated
// name (ERROR_INSUFFICIENT_BUFFER).
DWORD WINAPI K32GetMappedFileNameW(HANDLE process, LPVOID address, LPWSTR file_name, DWORD size);
// The NT device path of a process's image (a handle with a query right); as above.
DWORD WINAPI K32GetProcessImageFileNameW(HANDLE process, LPWSTR image_file_name, DWORD size);
