// The browsers the products know: for each one its bit, the mask of all channels of the same browser, its
// display name, short name and process name (looked up under App Paths to find the executable).
//
// Thread safety: the table is built when the module loads and only read afterwards; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plx::branding {

struct BrowserRecord {
  std::uint32_t bit;
  std::uint32_t family_mask;
  std::string display_name;
  std::string short_name;
  std::wstring process_name;
};

// The 22 records in their order.
const std::vector<BrowserRecord>& browser_table();

// The record of a bit, display name (exact) or process name (any case); null when none has it.
const BrowserRecord* find_browser_by_bit(std::uint32_t bit);
const BrowserRecord* find_browser_by_display_name(std::string_view name);
const BrowserRecord* find_browser_by_process_name(std::wstring_view name);

inline constexpr const wchar_t* kAppPathsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

}  // namespace plx::branding
