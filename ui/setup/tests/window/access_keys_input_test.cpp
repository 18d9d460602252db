// The access-key hints' keys in the setup window. What Alt assigns: a word's first letter, then any letter of
// the label, then the first unused one; none for the 37th control, for progress bars, sliders, drop-down
// buttons and list rows; the label found by the string attributes, the table cell before a field or the
// element before it. What the keys do: Alt with a control's key clicks it (next answers the page,
// and the engine thread gets the answer), the key of a disabled or hidden control does nothing and keeps the
// hints, a second Alt hides them, as do Esc and the window's losing the focus; hints hidden before the delay
// ran out never show.
#include <functional>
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

namespace {

using Clicks = std::vector<std::wstring>;

class AccessKeysInput : public plx::setup_testing::access_keys_test {
 protected:
  static BYTE vk_of(const std::wstring& key) { return key.size() == 1 ? static_cast<BYTE>(key[0]) : 0; }
};

TEST_F(AccessKeysInput, AltWithTheKeyOfNextAnswersThePage) {
  const std::int32_t answer = show_and_wait(plx::setup_testing::k_bare_page, [&] {
    set_attribute(L"next", "IDS", L"64001");
    alt_with('N');
    // Keys assigned, and the click hid the hints: otherwise nothing answers the page and the close request does.
    if (!eventually([&] { return key_of(L"next") == L"N" && !switches().active; })) send_close_request();
  });
  EXPECT_EQ(key_of(L"next"), L"N");
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  const plx::setup_testing::hint_switches after = switches();
  EXPECT_FALSE(after.active);
  EXPECT_FALSE(after.visible);
}

TEST_F(AccessKeysInput, TheKeyOfADisabledOrHiddenControlDoesNothingAndKeepsTheHints) {
  show_markup("<button #target accesskey_str=64001>t</button><button #marker accesskey_str=64005>m</button>");
  ASSERT_FALSE(HasFatalFailure());
  record_clicks_of({L"target", L"marker"});
  struct row {
    const char* what;
    const char* attribute;
  };
  for (const row& r : {row{"disabled", "disabled"}, row{"hidden", "hidden"}}) {
    SCOPED_TRACE(r.what);
    set_attribute(L"target", r.attribute, L"");
    assign_keys();
    ASSERT_EQ(key_of(L"target"), L"N");
    ASSERT_EQ(key_of(L"marker"), L"A");
    const std::size_t before = recorded_clicks().size();
    // The marker's key, typed after the target's, clicks only while the hints still show.
    tap('N');
    tap('A');
    ASSERT_TRUE(eventually([&] { return recorded_clicks().size() > before; })) << "the hints did not stay";
    const Clicks all = recorded_clicks();
    EXPECT_EQ(Clicks(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), Clicks{L"marker"});
    EXPECT_TRUE(eventually_switches(false, false)) << "the marker's click hid the hints";
    set_attribute(L"target", r.attribute, nullptr);
  }
  assign_keys();
  tap('N');
  EXPECT_TRUE(eventually([&] {
    const Clicks all = recorded_clicks();
    return !all.empty() && all.back() == L"target";
  })) << "typed alone while they show";
  EXPECT_TRUE(eventually_switches(false, false));
}

TEST_F(AccessKeysInput, TheHintsHideOnASecondAltOnEscAndWhenTheWindowLosesTheFocus) {
  show_markup("<button #target accesskey_str=64001>t</button>");
  ASSERT_FALSE(HasFatalFailure());
  struct row {
    const char* what;
    std::function<void()> hide;
  };
  const std::vector<row> rows = {
      {"a second Alt", [&] { tap_alt(); }},
      {"Esc", [&] { tap(VK_ESCAPE); }},
      {"the focus lost",
       [&] {
         gui([] { SetFocus(nullptr); });
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    tap_alt();  // pressed and released at once: the caps come all the same
    ASSERT_TRUE(eventually_switches(true, true));
    r.hide();
    EXPECT_TRUE(eventually_switches(false, false));
    EXPECT_FALSE(switches().toggle);
    gui([] { SetFocus(hwnd()); });
  }
}

TEST_F(AccessKeysInput, HintsHiddenBeforeTheDelayNeverShow) {
  show_markup("<button #target accesskey_str=64001>t</button>");
  ASSERT_FALSE(HasFatalFailure());
  const ULONGLONG pressed = GetTickCount64();
  keys({plx::testing::key(VK_MENU), plx::testing::key(VK_MENU, true), plx::testing::key(VK_ESCAPE),
        plx::testing::key(VK_ESCAPE, true)});
  ASSERT_TRUE(eventually([&] { return key_of(L"target") == L"N" && !switches().active; }));
  // Well past the delay on the machine's clock: a timer that ran shows nothing.
  ASSERT_TRUE(eventually([&] { return GetTickCount64() - pressed > 3 * accesskeys::kHintDelay; }));
  gui([] {});  // a timer message due by now has had its turn once the GUI thread takes a call
  EXPECT_FALSE(switches().visible);
}

}  // namespace
