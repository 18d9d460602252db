// Entry points of system modules looked up by name at run time, for functions that older systems lack.
//
// Thread safety: safe from any thread.
#pragma once

#include "platform/modules.h"

namespace plx::environment {

// The export `name` of the loaded module `module_name` as a function pointer of type F; nullptr when the
// module is not loaded or does not export it (the last error tells which).
template <class F>
F find_entry(const wchar_t* module_name, const char* name) {
  HMODULE module = GetModuleHandleW(module_name);
  if (!module) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

template <class F>
F entry_cast(FARPROC entry) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(entry));
}

}  // namespace plx::environment
