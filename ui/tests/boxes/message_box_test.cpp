// The framework message box through ShowFrameworkMessageBox on the machine: the button sets and icons of
// the type's bits, the default button, the title from a tab or a caption, the text as HTML with its line
// feeds, the 300-pixel wrap, string ids, the focus event for the root, a quiet user, and the system message
// box when the page is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/module_states.h"
#include "platform/windows.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/tests/boxes/box_fixture.h"

namespace {

using plx::ui_testing::box_test;
using plx::ui_testing::box_view;
using plx::ui_testing::look_at;

class MessageBox : public box_test {
 protected:
  // The box's look for `text` and `type`, ended with 77 (the result passes through).
  box_view shown(LPCWSTR text, UINT type, UINT default_button = 0) {
    box_view v;
    const int result = show_box(text, type, default_button, false, [&](PxHtm_MessageBox& box, std::optional<int>& answer) {
      v = look_at(box);
      answer = 77;
    });
    EXPECT_EQ(result, 77) << "the box was not shown";
    return v;
  }
};

TEST_F(MessageBox, TheTypesBitsChooseTheButtonsTheIconAndTheDefaultButton) {
  struct row {
    UINT type;
    UINT default_button;
    std::vector<std::wstring> buttons;  // in the page's order
    const wchar_t* icon;
    const wchar_t* default_id;
  };
  const row rows[] = {
      {MB_OK, 0, {L"ok"}, L"<none>", L"ok"},
      {MB_OKCANCEL | MB_ICONERROR, 0, {L"ok", L"cancel"}, L"error", L"ok"},
      {MB_ABORTRETRYIGNORE | MB_ICONWARNING, IDIGNORE, {L"abort", L"retry", L"ignore"}, L"warning", L"ignore"},
      {MB_YESNOCANCEL | MB_ICONINFORMATION, 0, {L"yes", L"no", L"cancel"}, L"info", L"yes"},
      {MB_YESNO | MB_ICONQUESTION, IDNO, {L"yes", L"no"}, L"question", L"no"},
      {MB_RETRYCANCEL | 0x50, 0, {L"retry", L"cancel"}, L"<none>", L"retry"},
      {MB_CANCELTRYCONTINUE, IDCONTINUE, {L"retry", L"continue", L"cancel"}, L"<none>", L"continue"},
      // Above 6 the box shows OK; a default code that names no button leaves the first visible button the
      // default, one of a button the type leaves hidden still names that button.
      {7 | MB_ICONWARNING, 12, {L"ok"}, L"warning", L"ok"},
      {0x0F, IDYES, {L"ok"}, L"<none>", L"yes"},
  };
  for (const row& r : rows) {
    const box_view v = shown(L"Title\tText", r.type, r.default_button);
    EXPECT_EQ(v.buttons, r.buttons) << std::hex << r.type;
    EXPECT_EQ(v.icon, r.icon) << std::hex << r.type;
    EXPECT_EQ(v.default_button, r.default_id) << std::hex << r.type;
  }
}

TEST_F(MessageBox, TheTitleIsTheTextBeforeTheFirstTabAndTheTextIsHtmlWithItsLineFeeds) {
  struct row {
    const wchar_t* text;
    const wchar_t* title;
    const char* text_html;
  };
  const row rows[] = {
      {L"Disk full\tNo room <b>left</b>\non C:\tat all",
       L"Disk full", "<div id=\"text_wrapper\" style=\"white-space:nowrap;\">No room <b>left</b><br>on C:\tat all</div>"},
      // No tab and no string 490: an empty title.
      {L"Just a message", L"", "<div id=\"text_wrapper\" style=\"white-space:nowrap;\">Just a message</div>"},
      {L"\tNo title", L"", "<div id=\"text_wrapper\" style=\"white-space:nowrap;\">No title</div>"},
  };
  for (const row& r : rows) {
    const box_view v = shown(r.text, MB_OK);
    EXPECT_EQ(v.title, r.title);
    EXPECT_EQ(v.window_text, r.title);
    EXPECT_EQ(v.text_html, r.text_html);
  }
}

TEST_F(MessageBox, AStringIdIsLoadedFromTheBaseModuleAndAMissingOneGivesAnEmptyText) {
  box_view v = shown(MAKEINTRESOURCEW(63301), MB_OK);
  EXPECT_EQ(v.text_html,
            "<div id=\"text_wrapper\" style=\"white-space:nowrap;\">A message from the <b>string table</b></div>");
  v = shown(MAKEINTRESOURCEW(63399), MB_OK);
  EXPECT_EQ(v.text_html, "<div id=\"text_wrapper\" style=\"white-space:nowrap;\"></div>");
}

// Blocks of known widths make the text's width independent of fonts.
TEST_F(MessageBox, ATextWiderThan300PixelsWrapsThereAndTheWindowTakesTheMinimumWidth) {
  const std::wstring block = L"<span style=\"display:inline-block; width:100px; height:20px;\"></span>";
  box_view v = shown(L"<span style=\"display:inline-block; width:280px; height:20px;\"></span>", MB_OK);
  EXPECT_EQ(v.wrapper_style, L"white-space:nowrap;");
  EXPECT_EQ(v.wrapper.right - v.wrapper.left, 280);
  EXPECT_EQ(v.wrapper.bottom - v.wrapper.top, 20) << "one line";
  // The text's padding of 8 pixels either side.
  EXPECT_EQ(v.window.right - v.window.left, 296) << "the content's width";

  v = shown((block + L" " + block + L" " + block + L" " + block + L" " + block).c_str(), MB_OK);
  EXPECT_EQ(v.wrapper_style, L"width:300px; ");
  EXPECT_EQ(v.wrapper.right - v.wrapper.left, 300);
  EXPECT_GE(v.wrapper.bottom - v.wrapper.top, 60) << "two blocks a line, three lines";
  EXPECT_LT(v.wrapper.bottom - v.wrapper.top, 80);
  EXPECT_EQ(v.window.right - v.window.left, 316) << "the minimum width";
}

TEST_F(MessageBox, TheShownBoxIsForegroundAndTopmostAndRaisesTheFocusEventForItsRoot) {
  HWND window = nullptr;
  UINT root = 0;
  box_view v;
  const int result = show_box(L"Question\tGo on?", MB_YESNO, 0, false, [&](PxHtm_MessageBox& box, std::optional<int>& answer) {
    window = box.GetHwnd();
    root = plx::testing::uid_of(box.GetElementById(L"0"));
    v = look_at(box);
    answer = IDNO;
  });
  EXPECT_EQ(result, IDNO);
  EXPECT_TRUE(v.topmost);
  EXPECT_TRUE(v.foreground);
  const plx::ui_testing::focus_event expected{window, static_cast<LONG>(root), 0};
  EXPECT_NE(root, 0u);
  EXPECT_NE(std::find(focus_events().begin(), focus_events().end(), expected), focus_events().end());
}

class MessageBoxQuietUser : public box_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = box_test::profile();
    p.document["desktop"]["notification_state"] = 2;  // QUNS_BUSY
    return p;
  }
};

// The dialog's own sizing brings every dialog to the foreground; what the box adds for a user who may be
// disturbed, its place above every other window, it leaves out here.
TEST_F(MessageBoxQuietUser, ABusyUserKeepsTheBoxFromTheTopmostBand) {
  box_view v;
  EXPECT_EQ(show_box(L"Later\tNot now", MB_OK | 0x1000, 0, false,
                     [&](PxHtm_MessageBox& box, std::optional<int>& answer) {
                       v = look_at(box);
                       answer = IDOK;
                     }),
            IDOK);
  EXPECT_FALSE(v.topmost);
}

// A module without the page: the system message box (recorded by the machine) answers instead.
class MessageBoxWithoutPage : public box_test {
 protected:
  void SetUp() override {
    box_test::SetUp();
    pages_.emplace(plx::ui_testing::k_test_dollar_pages);
    AfxSetResourceHandle(BaseResourceModule().Get());
  }
  void TearDown() override {
    pages_.reset();
    box_test::TearDown();
  }
  std::optional<plx::ui_testing::test_pages_loaded> pages_;
};

TEST_F(MessageBoxWithoutPage, TheSystemMessageBoxShowsTheWholeTextWithTheType) {
  bool looked = false;
  const int result = show_box(L"Disk full\tNo room left", MB_RETRYCANCEL | MB_ICONWARNING, 0, false,
                              [&](PxHtm_MessageBox&, std::optional<int>&) { looked = true; });
  EXPECT_EQ(result, IDRETRY) << "the type's first button";
  EXPECT_FALSE(looked);
  const std::vector<plx::platform::message_box_record> boxes = plx::platform::recorded_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Disk full\tNo room left");
  EXPECT_EQ(boxes[0].type, MB_RETRYCANCEL | MB_ICONWARNING);
}

}  // namespace
