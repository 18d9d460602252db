// LoadLibraryW/ExW and FreeLibrary: Windows names and search order over dlopen, and data-file modules.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/modules/detail/module_table.h"
#include "platform/files/detail/paths.h"
#include "platform/modules/detail/system_modules.h"
#include "platform/base/errors.h"
#include "platform/modules/loader_lock.h"
#include "platform/base/wide.h"
#include "platform/machine/machine.h"
#include "platform/modules/modules.h"
#include "platform/base/wide.h"

namespace {

namespace detail = plx::platform::detail;

struct located {
  std::filesystem::path host;
  std::wstring windows_path;
};

std::wstring with_default_extension(std::wstring name) {
  const auto slash = name.find_last_of(L"\\/");
  const std::wstring_view file = slash == std::wstring::npos ? std::wstring_view(name)
                                                             : std::wstring_view(name).substr(slash + 1);
  if (!file.empty() && file.back() == L'.') {
    name.pop_back();  // "name." asks for no extension
  } else if (file.find(L'.') == std::wstring_view::npos) {
    name += L".dll";
  }
  return name;
}

std::optional<located> existing_file(const std::wstring& windows_path) {
  detail::host_path host;
  detail::parsed_path parsed;
  if (detail::windows_to_host(windows_path, host, &parsed) != ERROR_SUCCESS || !host.exists) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(host.path, ec)) return std::nullopt;
  return located{host.path, parsed.full};
}

std::optional<located> locate(const std::wstring& name) {
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return existing_file(name);
  std::wstring image_dir = detail::process_image_path();
  image_dir.erase(image_dir.find_last_of(L'\\') == std::wstring::npos ? 0 : image_dir.find_last_of(L'\\'));
  const auto& machine = plx::platform::current_machine();
  for (const std::wstring& dir :
       {image_dir, machine.system_dir(), machine.windows_dir(), detail::current_directory()}) {
    if (dir.empty()) continue;
    const std::wstring sep = dir.back() == L'\\' ? L"" : L"\\";
    if (auto found = existing_file(dir + sep + name)) return found;
  }
  return std::nullopt;
}

bool is_elf(const std::filesystem::path& host) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[4] = {};
  const bool ok = ::pread(fd, magic, 4, 0) == 4 && std::memcmp(magic, "\x7F" "ELF", 4) == 0;
  ::close(fd);
  return ok;
}

// A loaded library with this Windows path (or, for a bare name, this file name).
HMODULE already_loaded(const std::wstring& name, const std::optional<located>& file) {
  for (const auto& m : detail::loaded_modules()) {
    if (m.handle == detail::main_module()) continue;
    if (file ? plx::platform::iequals(m.windows_path, file->windows_path)
             : plx::platform::iequals(m.windows_path.substr(m.windows_path.find_last_of(L'\\') + 1), name))
      return static_cast<HMODULE>(m.handle);
  }
  return nullptr;
}

// Adds a loader reference to a library that is already loaded.
HMODULE reference(HMODULE module) {
  detail::loaded_module m;
  if (!detail::find_loaded(module, m)) return nullptr;
  return ::dlopen(m.host.c_str(), RTLD_NOW | RTLD_NOLOAD) ? module : nullptr;
}

}  // namespace

HMODULE WINAPI LoadLibraryExW(LPCWSTR file_name, HANDLE file, DWORD flags) {
  constexpr DWORD data_flags =
      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
  constexpr DWORD known = data_flags | DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH |
                          LOAD_IGNORE_CODE_AUTHZ_LEVEL | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                          LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                          LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
  if (!file_name || file || (flags & ~known) || (flags & DONT_RESOLVE_DLL_REFERENCES)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!*file_name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::wstring name = with_default_extension(file_name);
  if (HMODULE system = detail::system_module_by_name(name, true)) return system;
  const bool bare = name.find_first_of(L"\\/:") == std::wstring::npos;
  std::optional<located> found;
  if (!bare) found = locate(name);
  // A library already loaded serves every kind of load, as on Windows.
  if (bare || found) {
    if (HMODULE loaded = already_loaded(name, found)) {
      if (HMODULE m = reference(loaded)) return m;
    }
  }
  if (bare) found = locate(name);
  if (!found) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }

  if (flags & data_flags) {
    std::shared_ptr<const detail::resource_image> image;
    if (const DWORD e = detail::load_resource_image(found->host, image); e != ERROR_SUCCESS) {
      SetLastError(e);
      return nullptr;
    }
    const int tag = (flags & LOAD_LIBRARY_AS_IMAGE_RESOURCE) ? 2 : 1;
    return detail::add_data_module(std::move(image), found->host, tag);
  }

  if (!is_elf(found->host)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  const detail::loader_lock_hold hold;
  void* handle = ::dlopen(found->host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    SetLastError(why && std::strstr(why, "undefined symbol") ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  link_map* map = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map) return reinterpret_cast<HMODULE>(map);
  return static_cast<HMODULE>(handle);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR file_name) { return LoadLibraryExW(file_name, nullptr, 0); }

HMODULE WINAPI LoadLibraryA(LPCSTR file_name) {
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::wstring wide = plx::platform::from_utf8(file_name);
  return LoadLibraryExW(wide.c_str(), nullptr, 0);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  if (detail::is_system_module(module)) return TRUE;  // never unloaded
  if (reinterpret_cast<ULONG_PTR>(module) & 3) {
    if (detail::release_data_module(module)) return TRUE;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  detail::loaded_module m;
  if (!module || !detail::find_loaded(module, m)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (m.handle == detail::main_module()) return TRUE;
  const detail::loader_lock_hold hold;
  ::dlclose(m.handle);
  // Still loaded (other references, or pinned)? Then keep its resources; the probe's reference is returned.
  if (void* still = ::dlopen(m.host.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    ::dlclose(still);
  } else {
    detail::forget_module_resources(m.handle);
  }
  return TRUE;
}
