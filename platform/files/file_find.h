// Directory searches (FindFirstFileW and friends) and the wildcard matching they use, which other code
// reuses wherever Windows' file-name patterns apply.
//
// Thread safety: a search handle may be used from any thread, one call at a time; the matcher is pure.
#pragma once

#include <string_view>

#include "platform/files/files.h"

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;  // reparse tag for reparse points
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

enum FINDEX_INFO_LEVELS { FindExInfoStandard = 0, FindExInfoBasic = 1, FindExInfoMaxInfoLevel };
enum FINDEX_SEARCH_OPS {
  FindExSearchNameMatch = 0,
  FindExSearchLimitToDirectories = 1,
  FindExSearchLimitToDevices = 2,
  FindExSearchMaxSearchOp
};
constexpr DWORD FIND_FIRST_EX_CASE_SENSITIVE = 0x00000001;
constexpr DWORD FIND_FIRST_EX_LARGE_FETCH = 0x00000002;
constexpr DWORD FIND_FIRST_EX_ON_DISK_ENTRIES_ONLY = 0x00000004;
constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000C;

HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
HANDLE WINAPI FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS op,
                               LPVOID filter, DWORD flags);
BOOL WINAPI FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL WINAPI FindClose(HANDLE find);

namespace plx::platform {

// Windows' matching of a file name against a pattern, case-insensitive unless asked: '*' matches any run,
// '?' one character (or nothing before a '.' or the end), "*.*" everything including names without a dot,
// and a pattern ending in '.' names without an extension ("*." matches "README" but not "a.txt").
bool match_file_pattern(std::wstring_view pattern, std::wstring_view name, bool case_sensitive = false);

}  // namespace plx::platform
