// The countdown dialog on the machine's clock at a thousand times its speed: the default button's caption
// counts the seconds down and its command runs on the last tick; a hidden default button counts unseen and
// still fires; a command that keeps the dialog open stops the count; buttons marked "gathervalues" gather
// the ".getval" fields when clicked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/dialog/boxes/pxhtm_dlg_count_down.h"
#include "ui/tests/boxes/box_fixture.h"

namespace {

constexpr wchar_t kPage[] = L"IDR_HTM_BOX_COUNTDOWN";
constexpr UINT kFrameless = 0x81;

// A countdown dialog that keeps the default button's caption at its page's completion and after every
// tick, the commands it is offered with the tick they came at, and runs `on_shown` once it is shown. With
// `keep_open` its OK leaves it open; it then ends itself five seconds later.
class counting_dialog : public PxHtm_DlgCountDown {
 public:
  using PxHtm_DlgCountDown::PxHtm_DlgCountDown;

  std::vector<std::wstring> captions;
  std::vector<std::wstring> commands;  // "<name>@<ticks>"
  int ticks = 0;
  bool keep_open = false;
  std::wstring late_caption;
  int late_ticks = -1;
  BOOL countdown_timer_alive_late = TRUE;
  std::function<void(counting_dialog&)> on_shown;

  std::wstring caption() { return plx::testing::text_of(GetElementById(DefaultButtonId(m_DefaultButton))); }

  LRESULT OnDocumentComplete(UINT root_uid) override {
    const LRESULT result = PxHtm_DlgCountDown::OnDocumentComplete(root_uid);
    captions.push_back(caption());
    PostMessageW(m_hWnd, kShown, 0, 0);  // taken by the modal loop once the dialog shows
    return result;
  }
  bool OnCommand(PxHtm_Command& command) override {
    commands.push_back(command.GetName() + L"@" + std::to_wstring(ticks));
    return PxHtm_DlgCountDown::OnCommand(command);
  }
  void OnCommandOk(PxHtm_Command& command) override {
    if (!keep_open) return PxHtm_DlgCountDown::OnCommandOk(command);
    SetTimer(kLateTimer, 5000);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_TIMER && wparam == kCountDownTimerId) {
      ++ticks;
      const LRESULT result = PxHtm_DlgCountDown::WindowProc(message, wparam, lparam);
      captions.push_back(caption());
      return result;
    }
    if (message == WM_TIMER && wparam == kLateTimer) {
      KillTimer(kLateTimer);
      late_caption = caption();
      late_ticks = ticks;
      countdown_timer_alive_late = ::KillTimer(m_hWnd, kCountDownTimerId);
      EndDialog(IDCANCEL);
      return 0;
    }
    if (message == kShown) {
      if (on_shown) on_shown(*this);
      return 0;
    }
    return PxHtm_DlgCountDown::WindowProc(message, wparam, lparam);
  }

 private:
  static constexpr UINT kShown = WM_APP + 0x200;
  static constexpr UINT_PTR kLateTimer = 77;
};

class CountDown : public plx::ui_testing::box_test {
 protected:
  INT_PTR show(counting_dialog& dialog) {
    INT_PTR result = -100;
    on_gui([&] { result = dialog.ShowModalPage(kPage); });
    return result;
  }
};

TEST_F(CountDown, TheCaptionCountsDownFromSixtyAndTheDefaultCommandRunsOnTheSixtiethTick) {
  counting_dialog dialog(nullptr, IDOK, true, kFrameless, nullptr, 60);
  EXPECT_EQ(show(dialog), IDOK);
  // The button's "IDS" string is its caption; the count shows at once and after every tick but the last.
  ASSERT_EQ(dialog.captions.size(), 61u);
  for (int k = 0; k < 60; ++k)
    EXPECT_EQ(dialog.captions[k], L"Proceed (" + std::to_wstring(60 - k) + L")") << "after tick " << k;
  EXPECT_EQ(dialog.captions[60], L"Proceed (1)");
  EXPECT_EQ(dialog.commands, (std::vector<std::wstring>{L"ok@60"}));
}

TEST_F(CountDown, AHiddenDefaultButtonCountsUnseenAndStillFires) {
  counting_dialog dialog(nullptr, IDYES, true, kFrameless, nullptr, 3);
  EXPECT_EQ(show(dialog), IDYES);
  EXPECT_EQ(dialog.captions, (std::vector<std::wstring>(4, L"Yes")));
  EXPECT_EQ(dialog.commands, (std::vector<std::wstring>{L"yes@3"}));
}

TEST_F(CountDown, ADefaultCommandThatKeepsTheDialogOpenStopsTheCountAtItsLastValue) {
  counting_dialog dialog(nullptr, IDOK, true, kFrameless, nullptr, 2);
  dialog.keep_open = true;
  EXPECT_EQ(show(dialog), IDCANCEL);
  EXPECT_EQ(dialog.commands, (std::vector<std::wstring>{L"ok@2"}));
  EXPECT_EQ(dialog.late_ticks, 2) << "no tick after the command";
  EXPECT_EQ(dialog.late_caption, L"Proceed (1)");
  EXPECT_FALSE(dialog.countdown_timer_alive_late);
}

TEST_F(CountDown, NoCountRunsWithoutTheFlagTheButtonOrSeconds) {
  struct row {
    UINT default_button;
    bool enabled;
    UINT seconds;
    const wchar_t* caption;
  };
  const row rows[] = {
      {IDOK, false, 60, L"Proceed"},
      {IDOK, true, 0, L"Proceed"},
      {IDABORT, true, 60, L""},  // the page has no "abort"
      {0, true, 60, L""},
  };
  for (const row& r : rows) {
    counting_dialog dialog(nullptr, r.default_button, r.enabled, kFrameless, nullptr, r.seconds);
    UINT_PTR timer = 1;
    dialog.on_shown = [&](counting_dialog& d) {
      timer = d.m_Timer;
      d.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(show(dialog), IDCANCEL);
    EXPECT_EQ(timer, 0u) << r.default_button << " " << r.enabled << " " << r.seconds;
    EXPECT_EQ(dialog.captions, (std::vector<std::wstring>{r.caption}));
    EXPECT_EQ(dialog.ticks, 0);
  }
}

TEST_F(CountDown, AClickOnAGatheringButtonGathersTheNonEmptyGetvalFields) {
  struct row {
    const wchar_t* button;
    const wchar_t* gathered;
  };
  const row rows[] = {
      {L"gather", L"name=\"Ann\";agree=\"true\";"},
      {L"plain_ok", L"from before"},  // a button without the mark leaves the last gathering
  };
  for (const row& r : rows) {
    counting_dialog dialog(nullptr, 0, false, kFrameless, nullptr, 60);
    dialog.m_GatheredValues = L"from before";
    bool clicked = false;
    dialog.on_shown = [&](counting_dialog& d) {
      clicked = plx::testing::click_element(d.GetHwnd(), d.GetElementById(r.button), GetTickCount()) == 2;
    };
    EXPECT_EQ(show(dialog), IDOK) << r.button;
    EXPECT_TRUE(clicked);
    EXPECT_EQ(dialog.GatheredValues(), r.gathered);
    EXPECT_EQ(dialog.commands, (std::vector<std::wstring>{L"ok@0"}));
  }
}

}  // namespace
