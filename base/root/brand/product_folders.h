// The product's folders and the place of its settings, as the OS-layer start resolves them: the temporary,
// program and data folders, the main INI file and the product subfolders (journal, log, report, ...), read from
// values under the product's registry root with fallbacks, created when the caller's mode allows it, and the
// switch between INI-file and registry storage of the main settings.
//
// Folder failures are never reported upward: a folder that cannot be read, checked or created stays empty (or
// takes its fallback).
//
// Threading: the resolution runs during the OS-layer start (under the base lock); the folder set is read
// without locks afterwards. The storage switch decides once per process.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace plx::root {

// Mode bits of the OS-layer start.
constexpr int kFolderModeNoDevice = 0x1;
constexpr int kFolderModeLookUpOnly = 0x2;
constexpr int kFolderModeCreateNothing = 0x4;

struct ProductFolderSet {
  std::wstring temporary;
  std::wstring program;
  std::wstring data;
  std::wstring main_ini;
  std::wstring journal;
  std::wstring log;
  std::wstring report;
  std::wstring certificate_file;
  std::wstring chest;
  std::wstring moved;
  std::wstring firewall_data;
  std::string journal_utf8;
};
const ProductFolderSet& ProductFolders();

// Resolves the temporary, program and data folders and the main INI path; each only while still empty.
void ResolveFolders(int mode);
// Resolves the product subfolders below the data folder, creating them unless `mode` forbids it.
void ResolveProductFolders(int mode);

// Reads `value_name` under HKLM\`key_path` (64-bit view) into `folder`, trimmed of trailing white space and
// separators. Without `subfolder` the value is taken as it is; with one the folder must pass the check, else
// `fallback`\`subfolder` and then `fallback` are tried. The check: with `check_count` > 0 each of the first
// `check_count` `required_files` must exist as a file in the folder; otherwise the folder must exist as a
// directory, and with -1 a missing one is created first (with `access_rules`, an SDDL text, when given).
// 0 when a folder was found, 3 when none (`folder` then empty).
DWORD ReadFolderSetting(std::wstring& folder, const wchar_t* value_name, const wchar_t* key_path,
                        const wchar_t* fallback, const wchar_t* subfolder, const wchar_t* const* required_files,
                        int check_count, const wchar_t* access_rules);

// 1 when the main settings live in the registry (`path` is then the key path under HKLM), 0 when they stay in
// the main INI file (`path` is then that file).
int UseRegistryStorage(std::wstring& path);

// Creates a folder, with the SDDL `access_rules` when the suite's driver is present. 1 created, -1 it
// already existed, 0 failure.
int CreateFolderWithRules(const wchar_t* path, const wchar_t* access_rules);

namespace detail {
// Empties the folder set and forgets the storage decision and the driver test.
void reset_product_folders();
}  // namespace detail

}  // namespace plx::root
