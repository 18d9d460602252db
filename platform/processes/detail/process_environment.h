// Windows environment blocks as values: parsing the blocks CreateProcessW receives, the encoding that
// carries a block to a child through one Linux variable, the profile's environment of a root process, and
// %VAR% expansion. The live block of this process is in environment.cpp.
//
// Pure functions except profile_environment (reads the machine); safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine/machine.h"

namespace plx::platform::detail {

using environment_entry = std::pair<std::wstring, std::wstring>;
using environment_list = std::vector<environment_entry>;

// The Linux variable that carries a child's Windows environment.
inline constexpr const char* k_environment_variable = "DORAD_ENVIRONMENT";

// Splits "NAME=VALUE" at the first '=' after the first character (so "=C:=C:\x" names "=C:"); false
// when there is no such '='.
bool split_environment_string(std::wstring_view text, environment_entry& out);

// Parses a block of NUL-terminated strings ending with an empty string; `max_chars` bounds the scan.
environment_list parse_block(const wchar_t* block, std::size_t max_chars);
// The same for a narrow (UTF-8) block.
environment_list parse_block(const char* block, std::size_t max_bytes);

std::string encode_environment(const environment_list& env);
environment_list decode_environment(std::string_view text);

// The environment the machine gives a process that nobody on the machine created.
environment_list profile_environment(const machine& m);

// Position of a name in the list (case-insensitive), or nullopt.
std::optional<std::size_t> find_variable(const environment_list& env, std::wstring_view name);
// Inserts or replaces; new names go where Windows puts them, before the first greater name.
void set_variable(environment_list& env, std::wstring_view name, std::wstring_view value);

// %VAR% expansion against a list.
std::wstring expand_variables(std::wstring_view text, const environment_list& env);

}  // namespace plx::platform::detail

namespace plx::platform::detail {

// The live block of this process (environment.cpp): a copy, and one value.
environment_list current_environment();
std::optional<std::wstring> environment_value(std::wstring_view name);

}  // namespace plx::platform::detail
