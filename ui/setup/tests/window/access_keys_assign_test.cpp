// The keys Alt assigns in the setup window: a word's first letter, then any letter of the label, then the
// first unused one; none for the 37th control, for progress bars, sliders, drop-down buttons and list rows;
// the label found by the string attributes, the table cell before a field or the element before it.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/window/access_keys_fixture.h"

namespace {

using Keys = std::vector<std::pair<std::wstring, std::wstring>>;  // id, key

class AccessKeysAssign : public plx::setup_testing::access_keys_test {};

TEST_F(AccessKeysAssign, AltGivesEachControlTheKeyOfItsLabel) {
  struct row {
    const char* what;
    std::string markup;
    Keys keys;
  };
  const std::vector<row> rows = {
      {"a word's first letter, then its other letters",
       "<button #next IDS=64001>x</button><button #new accesskey_str=64002>y</button>"
       "<table><tr><td IDS=64003>No</td><td><input #no type=text></td></tr></table>",
       {{L"next", L"N"}, {L"new", L"E"}, {L"no", L"O"}}},
      {"non-Latin letters take the first unused letter",
       "<button #apply IDS=64005>a</button><button #cyrillic IDS=64004>b</button>",
       {{L"apply", L"A"}, {L"cyrillic", L"B"}}},
      {"the cell before a control's cell, and labels without a string",
       "<table><tr><td><span IDS=64002>New</span></td><td><widget #box type=checkbox></widget></td></tr></table>"
       "<div><input #first type=text></div><div><input #second type=checkbox></div>",
       {{L"box", L"N"}, {L"first", L"A"}, {L"second", L"B"}}},
      {"progress bars, sliders, drop-down buttons and list rows get none",
       "<input #progress type=progress IDS=64001><input #slider type=hslider IDS=64001>"
       "<button #drop role=dropdown IDS=64001>v</button>"
       "<div .list><div><div><div><button #row IDS=64001>r</button></div></div></div></div>"
       "<button #marked no_access_key IDS=64001>m</button><button #after IDS=64001>n</button>",
       {{L"progress", L""}, {L"slider", L""}, {L"drop", L""}, {L"row", L""}, {L"marked", L""}, {L"after", L"N"}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    show_markup(r.markup);
    ASSERT_FALSE(HasFatalFailure());
    assign_keys();
    Keys seen;
    for (const auto& [id, key] : r.keys) seen.emplace_back(id, key_of(id.c_str()));
    EXPECT_EQ(seen, r.keys);
    tap(VK_ESCAPE);
    ASSERT_TRUE(eventually_switches(false, false));
  }
}

TEST_F(AccessKeysAssign, The37thControlKeepsAnEmptyKey) {
  std::string markup;
  for (int i = 0; i < 37; ++i) markup += "<button #k" + std::to_string(i) + " IDS=64001>k</button>";
  show_markup(markup);
  ASSERT_FALSE(HasFatalFailure());
  assign_keys();
  std::vector<std::wstring> keys;
  for (int i = 0; i < 37; ++i) keys.push_back(key_of((L"k" + std::to_wstring(i)).c_str()));
  EXPECT_EQ(keys.back(), L"") << "all 36 characters are taken";
  std::vector<std::wstring> expected = {L"N", L"E", L"X", L"T"};
  for (wchar_t c = L'A'; c <= L'Z'; ++c)
    if (c != L'N' && c != L'E' && c != L'X' && c != L'T') expected.emplace_back(1, c);
  for (wchar_t c = L'0'; c <= L'9'; ++c) expected.emplace_back(1, c);
  expected.emplace_back();
  EXPECT_EQ(keys, expected);
}

}  // namespace
