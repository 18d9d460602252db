// The browsers the framework knows: a process-wide table of constant rows (a single-bit id, the mask of the
// family sharing its command-line syntax, the display name it registers and its executable's name without
// extension), and the lookups over it.
//
// Thread safety: the table is built by a static initializer and only read afterwards; any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace plx::ui::browser {

// Families whose command lines the launch edits.
constexpr DWORD k_family_legacy_edge = 0x2;
constexpr DWORD k_family_chrome = 0x20060;
constexpr DWORD k_family_firefox = 0x1C;

// Ids the link opener treats specially.
constexpr DWORD k_id_internet_explorer = 0x1;
constexpr DWORD k_id_legacy_edge = 0x2;
constexpr DWORD k_id_opera = 0x200;

// The first row whose display name equals `name` exactly; 0 for an empty text or no match.
DWORD BrowserIdByDisplayName(std::string_view name);
// The first row whose executable key equals `key` exactly (case-sensitive); 0 for an empty text or no match.
DWORD BrowserIdByExecutableKey(std::wstring_view key);
// The family mask of the first row with that id; 0 when unknown.
DWORD BrowserFamily(DWORD id);

}  // namespace plx::ui::browser
