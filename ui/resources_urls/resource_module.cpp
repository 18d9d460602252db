/*
 * Keeps up to three resource modules loaded for the whole process and replaces their contents.
 * Each holder is a function-local static, constructed at its first use. LoadResourceModule
 * resolves a name to a path, loads it and passes the new reference to Reset, which releases the
 * old one only after the new one is in place.
 */
#include "ui/resources_urls/resource_module.h"

#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "platform/base/errors.h"

#define RESOURCE_MODULE_SITE ::plx::log::LogSite("plx_ui", "5E2A9C41", __LINE__)

ResourceModule::ResourceModule() { InitializeCriticalSection(&lock_); }

ResourceModule::~ResourceModule() {
  DeleteCriticalSection(&lock_);
  if (module_) FreeLibrary(module_);
}

// Takes over the reference the caller got from LoadLibraryW. Loading the same file again is fine:
// the count goes from one to two, and freeing the previous handle brings it back to one.
void ResourceModule::Reset(HMODULE module) {
  const HMODULE previous = module_;
  module_ = module;
  if (previous) FreeLibrary(previous);
}

ResourceModule& ExtraResourceModule() {
  static ResourceModule holder;
  return holder;
}

ResourceModule& DollarResourceModule() {
  static ResourceModule holder;
  return holder;
}

ResourceModule& BaseResourceModule() {
  static ResourceModule holder;
  return holder;
}

namespace {

// The folder of the module this code is linked into, with a trailing backslash; empty when it is unknown.
std::wstring OwnFolder() {
  HMODULE self = nullptr;
  // The reference count is left unchanged, so `self` needs no FreeLibrary.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&OwnFolder), &self))
    return {};
  try {
    const std::wstring folder = plx::files::get_parent_directory(plx::files::get_module_path(self));
    return folder.empty() ? folder : folder + L"\\";
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

DWORD LoadResourceModule(ResourceModule& holder, const std::wstring& file_name) {
  // "C:\a\b.dll" and "\\srv\b.dll" count as full; "sub\b.dll" has a single backslash and is joined
  // to the own folder.
  const bool full = file_name.find(L':') != std::wstring::npos || file_name.find(L"\\\\") != std::wstring::npos;
  const std::wstring path = full ? file_name : OwnFolder() + file_name;
  if (const HMODULE module = LoadLibraryW(path.c_str())) {
    holder.Reset(module);
    return 0;
  }
  DWORD error = GetLastError();
  // Zero means success to the caller, so a failed load must return something else.
  if (error == 0) error = ERROR_MOD_NOT_FOUND;
  plx::log::Warning(RESOURCE_MODULE_SITE, L"can't load resource {} dll", file_name);
  return error;
}
