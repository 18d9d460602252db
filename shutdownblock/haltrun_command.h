// The command lines of the shutdown blocker program and what each asks for. Parsing touches nothing of the
// machine, so that any text can be tried against it.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>

#include "platform/windows.h"

namespace plx::haltrun {

// The title and reason buffers hold 999 characters and the terminator; longer texts are cut.
constexpr int k_text_chars = 1000;

enum class command_kind { none, notify_ui, refresh_desktop, blocker };

struct command {
  command_kind kind = command_kind::none;
  // notify_ui
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  // refresh_desktop: milliseconds to wait first
  DWORD delay_ms = 0;
  // blocker
  DWORD process_id = 0;
  wchar_t title[k_text_chars] = {};
  wchar_t reason[k_text_chars] = {};
};

// `count` elements with the program path as element 0, checked in the program's order: "notify_ui" with at
// least 3, "refresh_desktop" with at least 2, then exactly 4 for the blocker; anything else is `none`.
void parse_command(int count, const wchar_t* const* elements, command& out);

}  // namespace plx::haltrun
