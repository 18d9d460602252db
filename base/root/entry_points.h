// Entry points looked up by name in a system module, typed at the one place where they are found.
//
// Threading: none of its own; GetProcAddress may be called from any thread.
#pragma once

#include "platform/modules/modules.h"

namespace plx::root::detail {

// Fills `entry` from `module` when it is still empty; a missing module or name leaves it empty.
template <class T>
void resolve_entry(HMODULE module, const char* name, T& entry) {
  if (!module || entry) return;
  // Through the generic function type, the documented way to convert between function pointer types.
  entry = reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace plx::root::detail
