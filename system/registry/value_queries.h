// Whole-key reads of the registry: every value of a key in one multiple-values query, as typed values or as
// raw views, a single raw value, and a recursive snapshot of a key tree. Values can be deleted or resized by
// other processes between the enumeration and the query: the reads retry a fixed number of times.
//
// Thread safety: stateless; separate calls may run on any threads. A raw view is valid only during the
// visitor call that receives it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/registry/registry.h"
#include "system/registry/key.h"

namespace plx::registry {

using value_entW = VALENTW;

// A value as the registry hands it over; does not own the bytes.
struct raw_value_view {
  DWORD type = REG_NONE;
  const BYTE* data = nullptr;
  DWORD size = 0;
};

// REG_EXPAND_SZ text, not expanded.
struct expand_string {
  std::wstring text;
  bool operator==(const expand_string&) const = default;
};
// REG_NONE.
struct none {
  bool operator==(const none&) const = default;
};

// Alternatives in the order of their registry types: REG_DWORD, REG_QWORD, REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ, REG_BINARY, REG_NONE.
using value_variant = std::variant<DWORD, std::uint64_t, std::wstring, expand_string, std::vector<std::wstring>,
                                   std::vector<BYTE>, none>;

using value_list = std::vector<std::pair<std::wstring, value_variant>>;
// Relative sub-key path (empty: the key itself) to its values, ordered by ordinal comparison.
using value_tree = std::map<std::wstring, value_list>;

// The records of a multiple-values query and the bytes their data pointers point into; they move together.
struct multiple_values {
  std::vector<value_entW> values;
  std::vector<BYTE> buffer;
};

// Records for the names (names only, other fields zero); the names stay owned by `entries`.
std::vector<value_entW> make_value_list(const std::vector<value_name_entry>& entries);

// Runs RegQueryMultipleValuesW, growing its buffer until the data fits; closes `handle` when asked.
multiple_values query_multiple_values(HKEY handle, std::vector<value_entW> values, bool close);

namespace valent {
// The typed values of the records, in order; types without an alternative are left out.
value_list parse(const std::vector<value_entW>& values);
}  // namespace valent

// The string list of REG_MULTI_SZ characters: split at NULs, the last character taken as the terminator;
// data holding at most one NUL gives no strings.
std::vector<std::wstring> parse_multi_string(const wchar_t* chars, std::size_t count);

// Every value of the open key with a type that has an alternative, in enumeration order.
value_list read_all_values(HKEY handle);

// Hands the visitor every value of a handle-kind key; clearing the flag ends the walk after that value.
using raw_value_visitor = std::function<void(const std::wstring& name, const raw_value_view& value, bool& more)>;
void walk_all_values_custom(const key_vessel& vessel, const raw_value_visitor& visitor);

// One value of the open key handed to the visitor; never raises. Returns the visitor's answer or the Win32
// code of the failed query (ERROR_MORE_DATA once the value has changed size five times).
LONG query_raw_value(HKEY handle, const wchar_t* value_name, const std::function<LONG(const raw_value_view&)>& visitor);

// The values of the key and of every key below it, by path relative to the key (`prefix` names the key
// itself; the top call passes an empty one).
value_tree read_tree(const key_path& path, const std::wstring& prefix = {});

}  // namespace plx::registry
