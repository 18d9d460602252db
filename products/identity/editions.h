// The editions of the product and of its sister brand: the name by which install scripts and texts name an
// edition, and the code in which the engine keeps it (the requested and the installed edition).
//
// Pure functions over a constant table; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace plx::branding {

struct EditionRow {
  const wchar_t* name;
  std::int32_t code;
};

// The 13 rows, in table order.
std::span<const EditionRow> EditionTable();
// The code of the first row whose name equals `name` exactly.
std::optional<std::int32_t> EditionCodeFromName(std::wstring_view name);

}  // namespace plx::branding
