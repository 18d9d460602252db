// Modules of a process: the main program, the libraries it loaded (ELF shared objects under Windows names)
// and files opened for their resources only; their handles, file names and export tables.
//
// An HMODULE of a loaded library is its dynamic loader handle (its link map); the main program's is the
// handle of the global scope. A module opened with LOAD_LIBRARY_AS_DATAFILE or _AS_IMAGE_RESOURCE gets a
// handle with the low bit set (1 or 2, as Windows marks such handles) and serves only resource functions.
//
// Exports: ELF symbol names cannot carry every name a Windows module exports (e.g. "_AcsX@16"), so a
// module declares its export table in its source with PLX_EXPORT / PLX_EXPORT_ORDINAL; the entries register
// when the module loads and leave when it unloads. GetProcAddress looks there first, then among the plain
// dynamic symbols defined by the module itself (never its dependencies).
//
// File names: a module inside the machine root is named by its Windows path; one outside (e.g. a build
// tree) by "Z:" followed by its host path with "\" separators (profiles give machines no Z: drive, so such a
// name opens nothing on the machine).
//
// Process detach: a module may register a routine for its DLL_PROCESS_DETACH at process termination.
// ExitProcess (also the return from the program's main) runs the main program's routines, then each loaded
// library's, the most recently registered first, and only then the C library's exit sweep, which destroys
// the statics of every module at once. A library unloaded by FreeLibrary detaches from its own destructor
// instead; its registration leaves with it.
//
// Thread safety: every function may be called from any thread. Calls that walk the loaded modules do so
// under the dynamic loader's lock.
#pragma once

#include "platform/base/types.h"

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
constexpr DWORD LOAD_IGNORE_CODE_AUTHZ_LEVEL = 0x00000010;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;
constexpr DWORD LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x00000100;
constexpr DWORD LOAD_LIBRARY_SEARCH_APPLICATION_DIR = 0x00000200;
constexpr DWORD LOAD_LIBRARY_SEARCH_USER_DIRS = 0x00000400;
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
constexpr DWORD LOAD_LIBRARY_SEARCH_DEFAULT_DIRS = 0x00001000;

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x00000001;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;

// Loads a library by Windows path or by name. A name without a path is found among the loaded modules, then
// in the program's folder, System32, the Windows folder and the current directory; ".dll" is appended when
// the file name has no extension (a trailing "." means none). ERROR_MOD_NOT_FOUND when no file is found or a
// dependency is missing, ERROR_PROC_NOT_FOUND for an unresolved symbol, ERROR_BAD_EXE_FORMAT for a file that
// is not a library of this machine.
HMODULE WINAPI LoadLibraryW(LPCWSTR file_name);
// The same with a narrow name in UTF-8, the narrow text of this system.
HMODULE WINAPI LoadLibraryA(LPCSTR file_name);
// Flags: the data-file flags open the file (PE or ELF) for its resources only; the search flags and
// LOAD_WITH_ALTERED_SEARCH_PATH are accepted and search as LoadLibraryW does. `file` must be NULL.
HMODULE WINAPI LoadLibraryExW(LPCWSTR file_name, HANDLE file, DWORD flags);
BOOL WINAPI FreeLibrary(HMODULE module);

// NULL names the main program. A name without a path is compared with the file names of the loaded modules
// case-insensitively (".dll" appended when it has no extension); a path with their full Windows paths.
// Does not add a reference.
HMODULE WINAPI GetModuleHandleW(LPCWSTR module_name);
BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR module_name, HMODULE* module);

// The module's full Windows path (for NULL: the process image, DORAD_IMAGE_PATH when set). A buffer that is
// too small gets the truncated, terminated path, the function returns `size` and sets
// ERROR_INSUFFICIENT_BUFFER. Fails with ERROR_MOD_NOT_FOUND for data-file and unknown handles.
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size);
// The same path in UTF-8, the narrow text of this system; `size` counts bytes and a truncated path never ends
// inside a character.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR file_name, DWORD size);

// By name (case-sensitive) or by ordinal (MAKEINTRESOURCEA). ERROR_PROC_NOT_FOUND when the module does not
// export it, ERROR_MOD_NOT_FOUND for an unknown handle, ERROR_INVALID_HANDLE for a data-file handle.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR proc_name);

namespace plx::platform {

// One entry of a module's export table, registered for as long as the module is loaded. The module is the
// one that holds the registration object (the one whose source used PLX_EXPORT), wherever `address` lies.
class export_registration {
 public:
  export_registration(const char* name, WORD ordinal, const void* address);
  ~export_registration();
  export_registration(const export_registration&) = delete;
  export_registration& operator=(const export_registration&) = delete;

 private:
  void* module_ = nullptr;
  const char* name_;
  WORD ordinal_;
  const void* address_;
};

// The process-detach routine of the module holding this object (in static storage); registered for as long
// as the object lives. ExitProcess calls each routine once, on the exiting thread.
class process_detach_registration {
 public:
  explicit process_detach_registration(void (*routine)());
  ~process_detach_registration();
  process_detach_registration(const process_detach_registration&) = delete;
  process_detach_registration& operator=(const process_detach_registration&) = delete;

 private:
  void* module_ = nullptr;
  void (*routine_)();
};

}  // namespace plx::platform

#define PLX_EXPORT_CAT2(a, b) a##b
#define PLX_EXPORT_CAT(a, b) PLX_EXPORT_CAT2(a, b)
// PLX_EXPORT("_AcsX@16", AcsX): exports `function` under `name` (any text) without an ordinal.
#define PLX_EXPORT(name, function) PLX_EXPORT_ORDINAL(name, 0, function)
// PLX_EXPORT_ORDINAL("Name", 3, function): also reachable as GetProcAddress(m, MAKEINTRESOURCEA(3)).
// A null name exports by ordinal only.
#define PLX_EXPORT_ORDINAL(name, ordinal, function)                                     \
  static const ::plx::platform::export_registration PLX_EXPORT_CAT(plx_export_, __COUNTER__) { \
    name, ordinal, reinterpret_cast<const void*>(&function)                             \
  }
