// The browser table and its lookups.
#include "ui/browser/browser_table.h"

#include <vector>

namespace plx::ui::browser {

namespace {

// Maps browser names, executable names and ids to one another by scanning a fixed table from the
// top, so the first matching row wins. Ids are single bits and a family is the union of its
// members' bits, which lets a caller test an id against a family with a bitwise AND. Zero is no
// row's id or family and therefore serves as the "unknown" answer.
struct browser_row {
  DWORD id;
  // For example, 0x1C is 0x4, 0x8 and 0x10 combined, the three Firefox rows.
  DWORD family;
  std::string display_name;
  // Not unique: rows of one family can share it.
  std::wstring executable_key;
};

// Built once at start-up; rows in the order the lookups search them.
const std::vector<browser_row> k_browsers = {
    {0x1, 0x1, "Internet Explorer", L"iexplore"},
    {0x2, 0x2, "MicrosoftEdge", L"MicrosoftEdge"},
    {0x4000, 0xC000, "Microsoft Edge", L"msedge"},
    {0x8000, 0xC000, "Microsoft Edge Dev", L"msedge"},
    {0x4, 0x1C, "Firefox", L"firefox"},
    {0x8, 0x1C, "Firefox Nightly", L"firefox"},
    {0x10, 0x1C, "Firefox Developer Edition", L"firefox"},
    {0x20, 0x20060, "Google Chrome", L"chrome"},
    {0x40, 0x20060, "Google Chrome Canary", L"chrome"},
    {0x20000, 0x20060, "Google Chrome Beta", L"chrome"},
    {0x80, 0x80, "Brave", L"brave"},
    {0x100, 0x100, "Harbex Stable", L"HXBrowser"},
    {0x200, 0x200, "Opera Stable", L"opera"},
    {0x400, 0x400, "Safari", L"safari"},
    {0x800, 0x800, "Vivaldi", L"vivaldi"},
    {0x1000, 0x1000, "Dorad Kelvane", L"DoradBrowser"},
    {0x2000, 0x2000, "Xal Kelvane", L"XalBrowser"},
    {0x10000, 0x10000, "Yandex", L"Yandex"},
    {0x80000, 0x80000, "Tolvar Private Browser", L"TolvarBrowser"},
    {0x40000, 0x40000, "Dustwell Browser", L"DustwellBrowser"},
    {0x100000, 0x100000, "Yelda Kelvane", L"YeldaBrowser"},
    {0x200000, 0x200000, "Orvane", L"orvane"},
};

}  // namespace

DWORD BrowserIdByDisplayName(std::string_view name) {
  if (name.empty()) return 0;
  for (const browser_row& row : k_browsers) {
    if (row.display_name == name) return row.id;
  }
  return 0;
}

// Shared keys resolve to the earliest row: "msedge" gives 0x4000, never 0x8000, and "chrome" gives
// 0x20. The family is still right in these cases.
DWORD BrowserIdByExecutableKey(std::wstring_view key) {
  if (key.empty()) return 0;
  for (const browser_row& row : k_browsers) {
    if (row.executable_key == key) return row.id;
  }
  return 0;
}

// Expects one whole id; a combined mask such as 0x60 equals no row's id and gives 0.
DWORD BrowserFamily(DWORD id) {
  for (const browser_row& row : k_browsers) {
    if (row.id == id) return row.family;
  }
  return 0;
}

}  // namespace plx::ui::browser
