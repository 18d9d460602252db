// What window creation needs of the class table: the class a CreateWindowExW call names, looked up as
// GetClassInfoExW looks it up, with the name it was registered under.
//
// Thread safety: any thread; the class table's lock is taken and released inside.
#pragma once

#include <optional>
#include <string>

#include "platform/gui/window_classes.h"

namespace plx::platform::detail {

struct window_class_facts {
  HINSTANCE instance = nullptr;  // the owner the class was registered for
  ATOM atom = 0;
  std::wstring name;
  WNDPROC procedure = nullptr;
  UINT style = 0;  // CS_*
  HBRUSH background = nullptr;  // hbrBackground as registered
};

// The class `name` (a string or an atom) of `instance` (NULL: the main program); nullopt when it has none.
std::optional<window_class_facts> find_window_class(HINSTANCE instance, LPCWSTR name);

}  // namespace plx::platform::detail
