// Export tables registered by PLX_EXPORT, and GetProcAddress over them and the modules' own symbols.
#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/modules/detail/module_table.h"
#include "platform/modules/detail/system_modules.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"

namespace {

namespace detail = plx::platform::detail;

struct export_tables {
  std::mutex mutex;
  std::map<std::pair<void*, std::string>, const void*> by_name;
  std::map<std::pair<void*, WORD>, const void*> by_ordinal;
};

export_tables& exports() {
  static auto* t = new export_tables;  // modules unregister from their static destructors, even at exit
  return *t;
}

}  // namespace

namespace plx::platform {

export_registration::export_registration(const char* name, WORD ordinal, const void* address)
    : module_(detail::module_of_address(this)), name_(name), ordinal_(ordinal), address_(address) {
  auto& t = exports();
  std::lock_guard lock(t.mutex);
  if (name_) t.by_name.try_emplace({module_, name_}, address_);
  if (ordinal_) t.by_ordinal.try_emplace({module_, ordinal_}, address_);
}

export_registration::~export_registration() {
  auto& t = exports();
  std::lock_guard lock(t.mutex);
  if (name_) {
    const auto it = t.by_name.find({module_, name_});
    if (it != t.by_name.end() && it->second == address_) t.by_name.erase(it);
  }
  if (ordinal_) {
    const auto it = t.by_ordinal.find({module_, ordinal_});
    if (it != t.by_ordinal.end() && it->second == address_) t.by_ordinal.erase(it);
  }
}

}  // namespace plx::platform

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR proc_name) {
  if (detail::is_system_module(module)) {
    // Exported by name only.
    const void* address = IS_INTRESOURCE(proc_name) ? nullptr : detail::system_module_export(module, proc_name);
    if (!address) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    return reinterpret_cast<FARPROC>(const_cast<void*>(address));
  }
  if (detail::is_data_module(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  detail::loaded_module m;
  if (!detail::find_loaded(module, m)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const void* address = nullptr;
  {
    auto& t = exports();
    std::lock_guard lock(t.mutex);
    if (IS_INTRESOURCE(proc_name)) {
      const auto it = t.by_ordinal.find({m.handle, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(proc_name))});
      if (it != t.by_ordinal.end()) address = it->second;
    } else {
      const auto it = t.by_name.find({m.handle, proc_name});
      if (it != t.by_name.end()) address = it->second;
    }
  }
  if (!address && !IS_INTRESOURCE(proc_name) && *proc_name) {
    // A plain dynamic symbol counts only when this module defines it, not when a dependency does.
    void* symbol = ::dlsym(m.handle, proc_name);
    if (symbol && detail::file_of_address(symbol) == m.handle) address = symbol;
  }
  if (!address) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(const_cast<void*>(address));
}
