// The browser table's lookups: exact names, the first of the rows sharing an executable, families by id.
#include <gtest/gtest.h>

#include <string>

#include "ui/browser/browser_table.h"

namespace {

using namespace plx::ui::browser;

TEST(BrowserTable, LookupsMatchExactlyAndTakeTheFirstRow) {
  const struct {
    const char* display_name;
    DWORD id;
  } names[] = {{"Firefox", 0x4}, {"Firefox Nightly", 0x8}, {"firefox", 0}, {"Firefox ", 0},
               {"Google Chrome Beta", 0x20000}, {"MicrosoftEdge", 0x2}, {"", 0}};
  for (const auto& r : names) EXPECT_EQ(BrowserIdByDisplayName(r.display_name), r.id) << r.display_name;

  const struct {
    const wchar_t* key;
    DWORD id;
  } keys[] = {{L"msedge", 0x4000}, {L"chrome", 0x20}, {L"firefox", 0x4}, {L"Firefox", 0}, {L"HXBrowser", 0x100},
              {L"hxbrowser", 0}, {L"", 0}};
  for (const auto& r : keys) EXPECT_EQ(BrowserIdByExecutableKey(r.key), r.id) << r.id;

  const struct {
    DWORD id;
    DWORD family;
  } families[] = {{0x40, 0x20060}, {0x10, 0x1C}, {0x8000, 0xC000}, {0x200000, 0x200000}, {0x3, 0}, {0, 0}};
  for (const auto& r : families) EXPECT_EQ(BrowserFamily(r.id), r.family) << r.id;
}

}  // namespace
