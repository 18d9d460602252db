// Module paths, the shell's known folders and the program-files folders.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "base/environment/environment.h"
#include "base/environment/os_version.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/volume_paths.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/file_paths.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/modules/modules.h"
#include "platform/processes/processes.h"
#include "platform/registry/registry.h"
#include "platform/machine/system_info/system_info.h"
#include "system/registry/registry_functions.h"

namespace plx::files {

namespace {

constexpr DWORD k_module_path_characters = 32768;
constexpr DWORD k_short_module_path_characters = 324;
constexpr const wchar_t* k_shell_folders = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const wchar_t* k_current_version = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

bool same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Lower-case 8-4-4-4-12 hexadecimal digits, no braces.
std::string format_guid(const GUID& g) {
  return fmt::format("{:08x}-{:04x}-{:04x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", g.Data1, g.Data2, g.Data3,
                     g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

std::wstring machine_string(const wchar_t* sub_key, const wchar_t* value, REGSAM view = 0) {
  std::wstring text;
  if (!registry::get_string(HKEY_LOCAL_MACHINE, sub_key, value, text, view)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            L"Unable to read the value '{}' of HKEY_LOCAL_MACHINE\\{}!", value, sub_key);
  }
  return text;
}

std::wstring mapped_module_name(HMODULE module, DWORD characters) {
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[characters]);
  void* address = module ? static_cast<void*>(module) : static_cast<void*>(GetModuleHandleW(nullptr));
  DWORD length = K32GetMappedFileNameW(GetCurrentProcess(), address, buffer.get(), characters);
  if (length == 0 && module == nullptr) length = K32GetProcessImageFileNameW(GetCurrentProcess(), buffer.get(), characters);
  if (length == 0) throw exceptions::error(static_cast<int>(GetLastError()), "Unable to retrieve the path of the module!");
  return nt_path_to_dos_path(std::wstring(buffer.get(), length));
}

std::wstring module_file_name(HMODULE module, DWORD characters) {
  std::vector<wchar_t> buffer(characters);
  const DWORD length = GetModuleFileNameW(module, buffer.data(), characters);
  if (length == 0) throw exceptions::error(static_cast<int>(GetLastError()), "Unable to get the path of the module!");
  if (length >= characters) throw exceptions::error(static_cast<int>(GetLastError()), "Unable to store the path of the module!");
  return std::wstring(buffer.data(), length);
}

using system_folder_function = UINT(WINAPI*)(LPWSTR, UINT);

std::wstring system_folder(system_folder_function read, const char* text) {
  wchar_t buffer[MAX_PATH];
  const UINT length = read(buffer, MAX_PATH);
  if (length == 0) throw exceptions::error(static_cast<int>(GetLastError()), text);
  if (length > MAX_PATH) throw exceptions::error(static_cast<int>(ERROR_MORE_DATA), text);
  return std::wstring(buffer, length);
}

bool running_under_wow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

struct program_files_choice {
  const wchar_t* variable;
  const wchar_t* value;
  REGSAM view;
};

std::wstring program_files(const program_files_choice& choice) {
  try {
    return environment::get_environment_variable(choice.variable);
  } catch (const exceptions::error& e) {
    if (e.code() != static_cast<int>(ERROR_ENVVAR_NOT_FOUND)) throw;
  }
  return machine_string(k_current_version, choice.value, choice.view);
}

// The variables and registry values of one kind of program-files folder.
struct program_files_names {
  const wchar_t *native_from_wow64, *own, *x86, *arm;
  const wchar_t *own_value, *x86_value, *arm_value;
};

// The variable (and registry value) for programs of `platform`, by the native platform and WOW64.
program_files_choice choose(environment::platform_kind platform, const program_files_names& n) {
  const environment::platform_kind native = environment::os_version::get_native_platform();
  const program_files_choice own{n.own, n.own_value, 0};
  switch (platform) {
    case environment::x64:
      return running_under_wow64() ? program_files_choice{n.native_from_wow64, n.own_value, KEY_WOW64_64KEY} : own;
    case environment::x86: return native == environment::x86 ? own : program_files_choice{n.x86, n.x86_value, 0};
    case environment::arm: return native == environment::arm ? own : program_files_choice{n.arm, n.arm_value, 0};
    default: return own;
  }
}

}  // namespace

std::wstring get_module_path(HMODULE module) {
  try {
    try {
      return mapped_module_name(module, k_module_path_characters);
    } catch (const std::bad_alloc&) {
      return mapped_module_name(module, k_short_module_path_characters);
    }
  } catch (const exceptions::error&) {
  }
  return module_file_name(module, k_module_path_characters);
}

std::wstring get_known_folder_path(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::unique_ptr<wchar_t, void (*)(wchar_t*)> owner(path, [](wchar_t* p) { CoTaskMemFree(p); });
  if (SUCCEEDED(hr) && path) return path;

  if (same(id, FOLDERID_Windows)) {
    return system_folder(GetWindowsDirectoryW, "Unable to retrieve a path of the known folder (FOLDERID_Windows)!");
  }
  if (same(id, FOLDERID_System)) {
    return system_folder(GetSystemDirectoryW, "Unable to retrieve a path of the known folder (FOLDERID_System)!");
  }
  if (same(id, FOLDERID_ProgramFiles)) return get_program_files_folder(environment::x86);
  if (same(id, FOLDERID_ProgramFilesCommon)) return get_common_program_files_folder(environment::x86);
  if (same(id, FOLDERID_ProgramData)) return machine_string(k_shell_folders, L"Common AppData");
  struct user_folder {
    const KNOWNFOLDERID& id;
    const wchar_t* value;
    const wchar_t* variable;
  };
  for (const user_folder& f : {user_folder{FOLDERID_RoamingAppData, L"AppData", L"%APPDATA%"},
                               user_folder{FOLDERID_LocalAppData, L"Local AppData", L"%LOCALAPPDATA%"}}) {
    if (!same(id, f.id)) continue;
    try {
      return machine_string(k_shell_folders, f.value);
    } catch (const exceptions::error&) {
      return environment::expand_environment_strings(f.variable);
    }
  }
  throw exceptions::error(exceptions::error_formatted, hr, "Unable to retrieve a path of the known folder ({})!",
                          format_guid(id));
}

std::wstring get_program_files_folder(environment::platform_kind platform) {
  return program_files(choose(platform, {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramFiles(Arm)",
                                         L"ProgramFilesDir", L"ProgramFilesDir (x86)", L"ProgramFilesDir (arm)"}));
}

std::wstring get_common_program_files_folder(environment::platform_kind platform) {
  return program_files(choose(platform, {L"CommonProgramW6432", L"CommonProgramFiles", L"CommonProgramFiles(x86)",
                                         L"CommonProgramFiles(Arm)", L"CommonFilesDir", L"CommonFilesDir (x86)",
                                         L"CommonFilesDir (Arm)"}));
}

}  // namespace plx::files
