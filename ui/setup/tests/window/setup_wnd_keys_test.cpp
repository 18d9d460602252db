// The keys the setup window gives to its caption's buttons (Esc clicks a usable "close", F1 clicks "help" in
// any state; neither ends the window) and a command-sequence step whose sequence id is out of range.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "engine/gui/setup_gui_bridge.h"
#include "ui/app/invoker.h"
#include "ui/setup/tests/support/setup_window_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using Clicks = std::vector<std::wstring>;

class SetupWndKeys : public plx::setup_testing::setup_window_test {
 protected:
  void SetUp() override {
    setup_window_test::SetUp();
    if (HasFatalFailure()) return;
    show_frame_page();
    if (HasFatalFailure()) return;
    // The keys alone: without the frame's behaviour a click of "close" asks no quit question.
    set_style(L"body", "behavior", L"none");
    record_clicks();
  }
  void press(WPARAM key) { SendMessageW(hwnd(), WM_KEYDOWN, key, 0); }
};

TEST_F(SetupWndKeys, EscClicksCloseOnlyWhileItIsShownAndEnabled) {
  struct row {
    const char* state;
    std::function<void()> apply;
    Clicks clicks;
  };
  const std::vector<row> rows = {
      {"visible", [] {}, {L"close"}},
      {"hidden", [&] { set_attribute(L"close", "hidden", L""); }, {}},
      {"disabled", [&] { set_attribute(L"close", "disabled", L""); }, {}},
      {"visibility hidden", [&] { set_style(L"close", "visibility", L"hidden"); }, {}},
      {"visibility visible", [&] { set_style(L"close", "visibility", L"visible"); }, {L"close"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.state);
    r.apply();
    press(VK_ESCAPE);
    EXPECT_EQ(clicks_so_far(), r.clicks);
    EXPECT_TRUE(IsWindowVisible(hwnd())) << "Esc never ends the window";
    set_attribute(L"close", "hidden", nullptr);
    set_attribute(L"close", "disabled", nullptr);
    set_style(L"close", "visibility", L"visible");
  }
}

TEST_F(SetupWndKeys, F1ClicksHelpEvenWhenItIsHidden) {
  press(VK_F1);
  EXPECT_EQ(clicks_so_far(), Clicks{L"help"});
  set_attribute(L"help", "hidden", L"");
  press(VK_F1);
  EXPECT_EQ(clicks_so_far(), Clicks{L"help"});
  EXPECT_TRUE(IsWindowVisible(hwnd()));
}

TEST_F(SetupWndKeys, ASequenceStepWithANegativeIdIsLoggedAndAnsweredZero) {
  struct row {
    LPARAM id;
    LRESULT answer;
    bool logged;
  };
  for (const row& r : {row{-1, 0, true}, row{LPARAM{1} << 40, 0, true}, row{12345, 1, false}}) {
    SCOPED_TRACE(r.id);
    const std::size_t before = plx::log::testing::calls_snapshot().size();
    EXPECT_EQ(SendMessageW(hwnd(), WM_PX_SEQUENCE_STEP, 0, r.id), r.answer);
    const auto calls = plx::log::testing::calls_snapshot();
    const bool logged = std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end(), [](const auto& call) {
      return call.level == plx::log::level::error && call.text.find("out of range") != std::string::npos;
    });
    EXPECT_EQ(logged, r.logged);
  }
}

}  // namespace
