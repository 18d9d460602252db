// The setup's message box as the engine thread meets it: asked for through the bridge while the real GUI
// runs, it shows the buttons of the style with the setup's texts, focuses the style's button, answers the
// pressed one, marks the owner's page while open, shows a second text as HTML, takes its content's size
// centred on the setup window, and is closed by the close request and by stopping the GUI. Each box is
// pictured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/environment/os_version.h"
#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_bridge.h"
#include "platform/gui/desktops/dwm_attributes.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/mfc/win_threads.h"
#include "ui/setup/tests/support/open_box_probe.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"

namespace {

using plx::setup_testing::box_request;
using plx::setup_testing::look_at_open_box;
using plx::setup_testing::open_box;
using plx::setup_testing::picture_box;
using plx::setup_testing::press_button;
using plx::setup_testing::type_keys;
using plx::setup_testing::view_has;

class SetupMessageBox : public plx::setup_testing::setup_gui_test {
 protected:
  void SetUp() override {
    setup_gui_test::SetUp();
    ASSERT_TRUE(start_gui());
    window_ = window();
    ASSERT_NE(window_, nullptr);
    // Shown with the frame page (whose "body" the box marks), so that the box has a visible owner to be
    // centred on; a page that nobody waits for.
    SendMessageW(window_->WindowHandle(), plx::mervik::kSetupShowPage, plx::mervik::kPageUninstallProgress, 0);
    ASSERT_TRUE(IsWindowVisible(window_->WindowHandle()));
  }

  // A box asked for by text on an engine thread.
  static std::function<std::int32_t()> asking(std::wstring text, std::wstring caption, UINT style,
                                              std::wstring second_text = L"") {
    return [=] {
      return plx::mervik::SetupGuiMessageBox(text.c_str(), caption.c_str(), style, 0, second_text.c_str());
    };
  }

  // The open box, pictured as `name`.
  open_box pictured(const std::string& name) {
    const std::optional<open_box> box = look_at_open_box(*window_, &on_gui);
    if (!box) {
      ADD_FAILURE() << name << ": no box completed";
      return open_box{};
    }
    const plx::platform::picture p = picture_box(*box, machine().root(), name);
    EXPECT_EQ(p.width, box->window_rect.right - box->window_rect.left) << name;
    EXPECT_EQ(p.height, box->window_rect.bottom - box->window_rect.top) << name;
    // The caption's colour (the brand's) across the top left of the picture.
    if (p.width > 3 && p.height > 2) {
      EXPECT_EQ(p.at(3, 2), box->body_brand == L"xal" ? 0xFF0B6B3Au : 0xFF203060u) << name;
    }
    return *box;
  }

  SetupWnd* window_ = nullptr;
};

TEST_F(SetupMessageBox, TheStyleChoosesTheButtonsAndTheFocusAndThePressedOneIsTheAnswer) {
  struct row {
    const char* name;
    UINT style;
    std::vector<std::wstring> buttons;  // in the page's order
    const wchar_t* focused;
    const wchar_t* press;  // a button's id, or null for Esc
    std::int32_t answer;
  };
  const row rows[] = {
      {"yes-no-question-no", MB_YESNO | MB_ICONQUESTION, {L"yes", L"no"}, L"yes", L"no", plx::mervik::kGuiNo},
      {"yes-no-question-esc", MB_YESNO | MB_ICONQUESTION, {L"yes", L"no"}, L"yes", nullptr, plx::mervik::kGuiCancel},
      {"cancel-try-continue", MB_CANCELTRYCONTINUE, {L"retry", L"continue", L"cancel"}, L"retry", L"continue",
       plx::mervik::kGuiContinue},
      {"abort-retry-ignore-abort", MB_ABORTRETRYIGNORE, {L"abort", L"retry", L"ignore"}, L"retry", L"abort",
       plx::mervik::kGuiAbort},
      {"abort-retry-ignore-retry", MB_ABORTRETRYIGNORE, {L"abort", L"retry", L"ignore"}, L"retry", L"retry",
       plx::mervik::kGuiRetry},
      {"abort-retry-ignore-ignore", MB_ABORTRETRYIGNORE, {L"abort", L"retry", L"ignore"}, L"retry", L"ignore",
       plx::mervik::kGuiIgnore},
      {"ok", MB_OK, {L"ok"}, L"ok", L"ok", plx::mervik::kGuiOther},
      {"yes-no-cancel-cancel", MB_YESNOCANCEL, {L"yes", L"no", L"cancel"}, L"yes", L"cancel", plx::mervik::kGuiCancel},
      {"yes-no-cancel-yes", MB_YESNOCANCEL, {L"yes", L"no", L"cancel"}, L"yes", L"yes", plx::mervik::kGuiYes},
      {"retry-cancel-close", MB_RETRYCANCEL, {L"retry", L"cancel"}, L"retry", L"close", plx::mervik::kGuiCancel},
      // Above 6 the box shows OK.
      {"style-9-ok", 9, {L"ok"}, L"ok", L"ok", plx::mervik::kGuiOther},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    box_request request(asking(L"Go on?", L"Question", r.style));
    const open_box box = pictured(r.name);
    EXPECT_EQ(box.buttons, r.buttons);
    EXPECT_EQ(box.focused, r.focused);
    EXPECT_TRUE(box.topmost);
    ASSERT_TRUE(r.press ? press_button(box, r.press) : type_keys(box, "{ESC}"));
    EXPECT_EQ(request.answer(), r.answer);
    EXPECT_EQ(window_->ModalDialog(), nullptr) << "the box's record is cleared with its window";
  }
}

TEST_F(SetupMessageBox, TheButtonsCarryTheSetupsTextsAndKindOneNamesYesAndNoForTheVersionChoice) {
  const std::map<std::wstring, std::wstring> usual = {
      {L"log", L"View log"}, {L"ok", L"OK"},         {L"yes", L"Yes"},       {L"no", L"No"},
      {L"abort", L"Abort"},  {L"retry", L"Retry"},   {L"ignore", L"Ignore"}, {L"continue", L"Continue"},
      {L"cancel", L"Cancel"}};
  {
    box_request request(asking(L"Text", L"Caption", MB_YESNO));
    const open_box box = pictured("texts-usual");
    EXPECT_EQ(box.button_texts, usual);
    EXPECT_EQ(box.close_acc_text, L"Cancel");
    EXPECT_EQ(box.title, L"Caption");
    EXPECT_EQ(box.text, L"Text");
    ASSERT_TRUE(press_button(box, L"yes"));
    EXPECT_EQ(request.answer(), plx::mervik::kGuiYes);
  }
  // Kind 1 (the style MB_OKCANCEL) renames only yes and no; the rest keep the page's own texts.
  std::map<std::wstring, std::wstring> kind_one = usual;
  kind_one[L"yes"] = L"Download & Install latest version";
  kind_one[L"no"] = L"Install old version (NOT RECOMMENDED)";
  box_request request(asking(L"Text", L"Caption", MB_OKCANCEL));
  const open_box box = pictured("texts-kind-1");
  EXPECT_EQ(box.button_texts, kind_one);
  EXPECT_EQ(box.buttons, (std::vector<std::wstring>{L"ok", L"cancel"}));
  ASSERT_TRUE(press_button(box, L"ok"));
  EXPECT_EQ(request.answer(), plx::mervik::kGuiOther);
}

TEST_F(SetupMessageBox, TheOwnersPageIsMarkedWhileTheBoxIsOpen) {
  const HWND owner = window_->WindowHandle();
  ASSERT_TRUE(view_has(owner, L"#body")) << "the frame page is in the owner's view";
  EXPECT_FALSE(view_has(owner, L"#body[msgbox]"));
  box_request request(asking(L"Marked?", L"Owner", MB_OK));
  const open_box box = pictured("owner-marked");
  EXPECT_TRUE(view_has(owner, L"#body[msgbox]"));
  ASSERT_TRUE(press_button(box, L"ok"));
  EXPECT_EQ(request.answer(), plx::mervik::kGuiOther);
  EXPECT_FALSE(view_has(owner, L"#body[msgbox]"));
}

TEST_F(SetupMessageBox, ASecondTextIsShownAsHtmlAndAnEmptyOneLeavesThePagesElement) {
  {
    box_request request(asking(L"Main", L"Two texts", MB_OK, L"More <b>detail</b> here"));
    const open_box box = pictured("second-text");
    EXPECT_EQ(box.text_small_html, "More <b>detail</b> here");
    EXPECT_EQ(box.text_small_role, L"text");
    EXPECT_TRUE(view_has(box.window, L"#text_small[role=\"text\"] b"));
    ASSERT_TRUE(press_button(box, L"ok"));
    EXPECT_EQ(request.answer(), plx::mervik::kGuiOther);
  }
  box_request request(asking(L"Main", L"One text", MB_OK));
  const open_box box = pictured("no-second-text");
  EXPECT_EQ(box.text_small_html, "");
  EXPECT_EQ(box.text_small_role, L"<none>");
  EXPECT_EQ(box.text_small_hidden, L"") << "still hidden as the page has it";
  ASSERT_TRUE(press_button(box, L"ok"));
  EXPECT_EQ(request.answer(), plx::mervik::kGuiOther);
}

// A block of a known width in the second text makes the content's width independent of fonts.
TEST_F(SetupMessageBox, TheBoxTakesItsContentsSizeCentredOnTheSetupWindow) {
  box_request request(asking(L"Wide", L"Size", MB_OK,
                             L"<span style=\"display:inline-block; width:500px; height:40px;\"></span>"));
  const open_box box = pictured("content-size");
  const RECT& w = box.window_rect;
  // The second text's padding of 8 pixels either side.
  EXPECT_EQ(w.right - w.left, 516);
  EXPECT_EQ(w.bottom - w.top, box.content.bottom - box.content.top) << "the content's height";
  RECT owner{};
  GetWindowRect(window_->WindowHandle(), &owner);
  EXPECT_NEAR((w.left + w.right) / 2, (owner.left + owner.right) / 2, 1);
  EXPECT_NEAR((w.top + w.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
  ASSERT_TRUE(press_button(box, L"ok"));
  EXPECT_EQ(request.answer(), plx::mervik::kGuiOther);
}

TEST_F(SetupMessageBox, ABoxByStringIdsShowsTheirTextsAndAMissingTextShowsNothing) {
  {
    box_request request([] { return plx::mervik::SetupGuiMessageBoxById(10076, 2100, MB_YESNO, 0, 10077); });
    const open_box box = pictured("by-ids");
    EXPECT_EQ(box.title, L"View log");
    EXPECT_EQ(box.text, L"Download & Install latest version");
    EXPECT_EQ(box.text_small_html, "Install old version (NOT RECOMMENDED)");
    ASSERT_TRUE(press_button(box, L"no"));
    EXPECT_EQ(request.answer(), plx::mervik::kGuiNo);
  }
  struct row {
    UINT text_id, caption_id, second_text_id;
  };
  for (const row& r : {row{64999, 0, 0}, row{10004, 64999, 0}, row{10004, 0, 64999}}) {
    box_request request([r] {
      return plx::mervik::SetupGuiMessageBoxById(r.text_id, r.caption_id, MB_OK, 0, r.second_text_id);
    });
    const std::optional<std::int32_t> answer = request.answer();
    EXPECT_EQ(answer, 0) << r.text_id << " " << r.caption_id << " " << r.second_text_id;
    if (!answer) {
      // A box showed after all: end it so that the request's thread ends.
      if (const std::optional<open_box> box = look_at_open_box(*window_, &on_gui)) type_keys(*box, "{ESC}");
    }
    EXPECT_EQ(window_->ModalDialog(), nullptr);
  }
}

TEST_F(SetupMessageBox, TheCloseRequestCancelsThePageAndClosesTheBoxWithCancel) {
  box_request request(asking(L"Close me", L"Closing", MB_YESNO));
  const open_box box = pictured("close-request");
  EXPECT_EQ(SendMessageW(window_->WindowHandle(), plx::mervik::kSetupCloseRequest, 0, 0), plx::mervik::kCloseDone);
  EXPECT_EQ(request.answer(), plx::mervik::kGuiCancel);
  EXPECT_EQ(window_->PageAnswer(), plx::mervik::kGuiCancel);
  EXPECT_FALSE(IsWindow(box.window));
}

TEST_F(SetupMessageBox, StoppingTheGuiClosesAnOpenBoxWithEscAndEndsTheGuiThread) {
  box_request request(asking(L"Still open", L"Stopping", MB_YESNO));
  const open_box box = pictured("stop-gui");
  HANDLE gui_thread = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), plx::mervik::GuiApplicationThread()->m_hThread,
                              GetCurrentProcess(), &gui_thread, SYNCHRONIZE, FALSE, 0));
  stop_gui();
  EXPECT_EQ(request.answer(), plx::mervik::kGuiCancel);
  EXPECT_EQ(WaitForSingleObject(gui_thread, plx::setup_testing::k_box_wait_ms), WAIT_OBJECT_0);
  CloseHandle(gui_thread);
  EXPECT_FALSE(IsWindow(box.window));
  EXPECT_EQ(plx::mervik::GuiApplicationThread(), nullptr);
}

class SetupMessageBoxOnWindows11 : public SetupMessageBox {
 protected:
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(10, 0, 22631); }
  // The process keeps the Windows version it read first: this machine's is read afresh, and forgotten after.
  void SetUp() override {
    plx::environment::detail::forget_version_record();
    SetupMessageBox::SetUp();
  }
  void TearDown() override {
    SetupMessageBox::TearDown();
    plx::environment::detail::forget_version_record();
  }
};

TEST_F(SetupMessageBoxOnWindows11, TheBoxAsksForRoundedCorners) {
  box_request request(asking(L"Round?", L"Corners", MB_OK));
  const open_box box = pictured("rounded-corners");
  DWORD preference = DWMWCP_DEFAULT;
  EXPECT_EQ(DwmGetWindowAttribute(box.window, DWMWA_WINDOW_CORNER_PREFERENCE, &preference, sizeof(preference)), S_OK);
  EXPECT_EQ(preference, static_cast<DWORD>(DWMWCP_ROUND));
  ASSERT_TRUE(press_button(box, L"ok"));
  EXPECT_EQ(request.answer(), plx::mervik::kGuiOther);
}

}  // namespace
