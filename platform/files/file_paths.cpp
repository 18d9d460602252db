/*
 * Answers the Win32 path, folder and volume queries from three sources: the machine's profile, the
 * path parser and the host file system. Functions that only need the spelling of a name stop at
 * parse_path, while those that need a real file or folder go on to resolve_path and test the host
 * side of its result. Strings mostly leave through one helper that applies the Windows length
 * convention, and failures set the thread's last error and return zero. Drive questions consult
 * the profile's volume descriptions and its drive list, and free space falls back to the host's
 * figures.
 */
#include "platform/files/file_paths.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <atomic>
#include <cwchar>

#include "platform/files/detail/file_meta.h"
#include "platform/files/detail/file_object.h"
#include "platform/files/detail/file_resolve.h"
#include "platform/volumes/detail/volume_space.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

using namespace plx::platform;
using namespace plx::platform::detail;

namespace {

// FALSE is 0, so functions returning a UINT can use this too: there 0 is the failure value.
BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Windows' convention for returning a string: the length without terminator when it fits, else the size
// needed including the terminator.
DWORD put(const std::wstring& s, LPWSTR buffer, DWORD size) {
  // The terminator needs a place too, so a size equal to the length is too small. For "C:\" (3
  // characters) a size of 3 returns 4 and writes nothing, while a size of 4 stores the string and
  // returns 3. A null buffer asks for the size whatever `size` says.
  if (!buffer || size <= s.size()) return static_cast<DWORD>(s.size() + 1);
  std::copy(s.begin(), s.end(), buffer);
  buffer[s.size()] = L'\0';
  return static_cast<DWORD>(s.size());
}

bool has_drive(wchar_t d) {
  for (wchar_t x : current_machine().profile().drives) {
    if (upcase(x) == upcase(d)) return true;
  }
  return false;
}

// The profile's description of the volume at drive letter `d` ("volumes": {"D": {"type", "total", "free"}}),
// or null.
const Json::Value* volume_of(wchar_t d) {
  const Json::Value& volumes = current_machine().profile().document["volumes"];
  if (!volumes.isObject()) return nullptr;
  const wchar_t u = upcase(d);
  // Only A to Z can be keys, which also makes the narrowing to char below lossless.
  if (u < L'A' || u > L'Z') return nullptr;
  const Json::Value& volume = volumes[std::string(1, static_cast<char>(u))];
  return volume.isObject() ? &volume : nullptr;
}

// A missing or unknown type counts as a fixed drive.
UINT volume_type(const Json::Value& volume) {
  const std::string type = volume["type"].asString();
  if (type == "removable") return DRIVE_REMOVABLE;
  if (type == "cdrom") return DRIVE_CDROM;
  if (type == "remote") return DRIVE_REMOTE;
  if (type == "ramdisk") return DRIVE_RAMDISK;
  return DRIVE_FIXED;
}

}  // namespace

DWORD WINAPI GetFullPathNameW(LPCWSTR file_name, DWORD size, LPWSTR buffer, LPWSTR* file_part) {
  if (file_part) *file_part = nullptr;
  if (!file_name || !*file_name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  parsed_path p;
  const DWORD rc = parse_path(file_name, p, true);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return 0;
  }
  std::wstring full = p.full;
  // The parser reports a trailing separator apart from the path, so it is put back here. A root
  // such as "C:\" already ends in one and must not get a second.
  if (p.trailing_separator && full.back() != L'\\') full.push_back(L'\\');
  const DWORD n = put(full, buffer, size);
  // On success n is the length and below size; when the buffer is too small n is the size needed
  // and above it, so n < size means the string was stored. For "C:\a\b.txt" the last backslash is
  // at 4 and the file part starts at buffer + 5. A path ending in a backslash has no file part and
  // leaves the pointer null.
  if (buffer && n < size && file_part && full.back() != L'\\' && p.kind == path_kind::drive) {
    *file_part = buffer + full.rfind(L'\\') + 1;
  }
  return n;
}

DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer) { return put(current_directory(), buffer, size); }

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path) {
  resolved_path p;
  DWORD rc = resolve_path(path, p);
  if (rc != ERROR_SUCCESS) return fail(rc);
  if (p.parsed.kind != path_kind::drive) return fail(ERROR_INVALID_NAME);
  struct stat st {};
  if (!p.host.exists) return fail(p.host.parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  if (::stat(p.host.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  // The folder was checked through resolve_path, which may apply redirection. What is remembered
  // is the path as the caller named it, so that redirection is not baked into the current
  // directory.
  parsed_path unredirected;
  parse_path(path, unredirected);
  set_current_directory_unchecked(unredirected.full);
  return TRUE;
}

// Resolving serves only to prove that the path exists; its result is not returned, so a relative
// name comes back relative.
DWORD WINAPI GetLongPathNameW(LPCWSTR short_path, LPWSTR buffer, DWORD size) {
  if (!short_path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  resolved_path p;
  const DWORD rc = resolve_path(short_path, p);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return 0;
  }
  if (p.parsed.kind != path_kind::drive || !p.host.exists) {
    SetLastError(p.host.parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // The caller's spelling is kept, as Windows does for names that already are long.
  return put(short_path, buffer, size);
}

DWORD WINAPI GetShortPathNameW(LPCWSTR long_path, LPWSTR buffer, DWORD size) {
  return GetLongPathNameW(long_path, buffer, size);
}

DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer) {
  return put(current_machine().user_profile_dir() + L"\\AppData\\Local\\Temp\\", buffer, size);
}

UINT WINAPI GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR temp_file_name) {
  if (!path || !temp_file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  resolved_path dir;
  DWORD rc = resolve_path(path, dir);
  struct stat st {};
  if (rc != ERROR_SUCCESS || dir.parsed.kind != path_kind::drive || !dir.host.exists ||
      ::stat(dir.host.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  // The name is built from the Windows path, not the host path, because it goes back to the
  // caller.
  std::wstring base = dir.parsed.full;
  if (base.back() != L'\\') base.push_back(L'\\');
  // At most three characters of the prefix are used: "setup" gives "set".
  if (prefix) base += std::wstring(prefix).substr(0, 3);
  auto name_for = [&](UINT n) {
    wchar_t hex[8];
    // Only the low 16 bits enter the name, so at most four hex digits: 0x12345 becomes "2345".
    std::swprintf(hex, 8, L"%X", n & 0xFFFF);
    return base + hex + L".tmp";
  };
  // A number chosen by the caller only formats a name: no file is created and none is looked for.
  if (unique != 0) {
    const std::wstring name = name_for(unique);
    // The caller passes no buffer size, so MAX_PATH characters including the terminator is the
    // limit.
    if (name.size() >= MAX_PATH) return fail(ERROR_BUFFER_OVERFLOW);
    std::copy(name.begin(), name.end(), temp_file_name);
    temp_file_name[name.size()] = L'\0';
    return unique & 0xFFFF;
  }
  // Seeded once per process, with the time in milliseconds (FILETIME counts 100 ns units). The
  // atomic increment gives concurrent callers different numbers.
  static std::atomic<UINT> counter{static_cast<UINT>(host_now_filetime() / 10000)};
  for (int tries = 0; tries < 65535; ++tries) {
    UINT n = counter.fetch_add(1) & 0xFFFF;
    // Zero is the failure result, so it cannot be used as a number.
    if (n == 0) continue;
    const std::wstring name = name_for(n);
    if (name.size() >= MAX_PATH) return fail(ERROR_BUFFER_OVERFLOW);
    resolved_path p;
    rc = resolve_path(name.c_str(), p);
    if (rc != ERROR_SUCCESS) return fail(rc);
    open_request req;
    req.access = FILE_GENERIC_WRITE;
    // CREATE_NEW makes the test for an existing file and the creation one step, so two callers
    // cannot both get the same name. A name already taken just moves on to the next number; other
    // errors end the search.
    req.disposition = CREATE_NEW;
    open_result res;
    rc = open_file(p, req, res);
    if (rc == ERROR_FILE_EXISTS || rc == ERROR_ALREADY_EXISTS) continue;
    if (rc != ERROR_SUCCESS) return fail(rc);
    std::copy(name.begin(), name.end(), temp_file_name);
    temp_file_name[name.size()] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return n;
  }
  return fail(ERROR_FILE_EXISTS);
}

UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return put(current_machine().windows_dir(), buffer, size); }

UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); }

UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size) { return put(current_machine().system_dir(), buffer, size); }

UINT WINAPI GetSystemWow64DirectoryW(LPWSTR buffer, UINT size) {
  if (!current_machine().profile().is_64bit_os()) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  return put(current_machine().windows_dir() + L"\\SysWOW64", buffer, size);
}

UINT WINAPI GetDriveTypeW(LPCWSTR root) {
  std::wstring r = root ? std::wstring(root) : current_directory().substr(0, 3);
  // Accepts "D:" and "D:\" only; a longer path such as "D:\x" is not a root.
  if (r.size() < 2 || r[1] != L':' || (r.size() > 2 && r.substr(2) != L"\\")) return DRIVE_NO_ROOT_DIR;
  if (const Json::Value* volume = volume_of(r[0])) return volume_type(*volume);
  return has_drive(r[0]) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

DWORD WINAPI GetLogicalDrives() {
  DWORD mask = 0;
  for (wchar_t d : current_machine().profile().drives) {
    const wchar_t u = upcase(d);
    // Bit 0 is A, so drives C and D give 4 + 8 = 12. A letter found both here and in the loop
    // below sets the same bit.
    if (u >= L'A' && u <= L'Z') mask |= 1u << (u - L'A');
  }
  for (wchar_t u = L'A'; u <= L'Z'; ++u) {
    if (volume_of(u)) mask |= 1u << (u - L'A');
  }
  return mask;
}

BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total,
                                PULARGE_INTEGER total_free) {
  resolved_path p;
  const std::wstring dir = directory ? std::wstring(directory) : current_directory();
  // A volume whose sizes the profile gives answers them, its free bytes less what was stored since (the caller
  // gets all of the free space).
  if (const Json::Value* volume = dir.size() >= 2 && dir[1] == L':' ? volume_of(dir[0]) : nullptr;
      volume && (*volume)["total"].isUInt64() && (*volume)["free"].isUInt64()) {
    // Both sizes must be given for this branch, and it does not check that the folder exists.
    const std::uint64_t left = plx::platform::detail::volume_free_bytes(dir[0]).value_or(0);
    if (free_to_caller) free_to_caller->QuadPart = left;
    if (total) total->QuadPart = (*volume)["total"].asUInt64();
    if (total_free) total_free->QuadPart = left;
    return TRUE;
  }
  DWORD rc = resolve_path(dir.c_str(), p);
  if (rc != ERROR_SUCCESS) return fail(rc);
  if (p.parsed.kind != path_kind::drive) return fail(ERROR_PATH_NOT_FOUND);
  if (!p.host.exists) return fail(ERROR_PATH_NOT_FOUND);
  struct statvfs vfs {};
  if (::statvfs(p.host.path.c_str(), &vfs) != 0) return fail(error_from_errno(errno));
  // statvfs counts in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes. The cast comes
  // first so the product is computed in 64 bits. f_bavail leaves out blocks reserved for
  // privileged users, which f_bfree below includes.
  if (free_to_caller) free_to_caller->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * vfs.f_frsize;
  if (total) total->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize;
  if (total_free) total_free->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * vfs.f_frsize;
  return TRUE;
}

BOOL WINAPI GetVolumePathNameW(LPCWSTR file_name, LPWSTR volume_path, DWORD size) {
  parsed_path p;
  if (!file_name || !volume_path) return fail(ERROR_INVALID_PARAMETER);
  const DWORD rc = parse_path(file_name, p, true);
  if (rc != ERROR_SUCCESS) return fail(rc);
  if (p.kind != path_kind::drive) return fail(ERROR_INVALID_NAME);
  const std::wstring root = std::wstring(1, p.drive) + L":\\";
  // Checked beforehand because put would only return the size needed, which this BOOL function has
  // no way to pass on. The root has 3 characters, so size must be at least 4.
  if (size <= root.size()) return fail(ERROR_FILENAME_EXCED_RANGE);
  put(root, volume_path, size);
  return TRUE;
}

BOOL WINAPI GetVolumeInformationW(LPCWSTR root, LPWSTR volume_name, DWORD volume_name_size, LPDWORD serial,
                                  LPDWORD max_component, LPDWORD flags, LPWSTR file_system, DWORD file_system_size) {
  std::wstring r = root ? std::wstring(root) : current_directory().substr(0, 3);
  if (r.size() != 3 || r[1] != L':' || r[2] != L'\\') return fail(ERROR_INVALID_NAME);
  if (!has_drive(r[0])) return fail(ERROR_PATH_NOT_FOUND);
  const std::wstring label = upcase(r[0]) == L'C' ? L"Windows" : L"Data";
  // The profile may give a drive another file system: "file_systems": {"C": "FAT32"}.
  const std::string letter(1, static_cast<char>(upcase(r[0])));
  const Json::Value& named = current_machine().profile().document["file_systems"][letter];
  const std::wstring fs = named.isString() ? from_utf8(named.asString()) : L"NTFS";
  // Both buffers are checked before anything is written, so a failure leaves the caller's outputs
  // untouched. "Windows" needs a size of 8 and "NTFS" one of 5.
  if (volume_name && volume_name_size <= label.size()) return fail(ERROR_BAD_LENGTH);
  if (file_system && file_system_size <= fs.size()) return fail(ERROR_BAD_LENGTH);
  if (volume_name) put(label, volume_name, volume_name_size);
  if (file_system) put(fs, file_system, file_system_size);
  if (serial) *serial = volume_serial(upcase(r[0]));
  if (max_component) *max_component = 255;
  if (flags) {
    *flags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK | FILE_PERSISTENT_ACLS |
             FILE_SUPPORTS_REPARSE_POINTS | FILE_NAMED_STREAMS | FILE_SUPPORTS_HARD_LINKS;
  }
  return TRUE;
}
