// The progress window's span as the hub's listener and its goodbye: the window listens from its creation,
// and its destruction (by its close, by the nag's close, by its owner letting it go) takes the listener away
// and tells the setup window's page behaviours with the broadcast 13004, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/setup/pages/px_behav_setup.h"
#include "ui/setup/tests/toaster/progress_toaster_fixture.h"

namespace {

using plx::common_ui::popups::ToasterState;
using plx::setup_testing::progress_toaster_test;

// A page behaviour that keeps the broadcast codes it is given (GUI thread only).
class broadcast_watch : public PxBehav_Setup {
 public:
  static constexpr const char* k_name = "ToasterBroadcastWatch";
  broadcast_watch() : PxBehav_Setup(k_name) { has_language_list_ = false; }
  bool OnBroadcast(HWND, UINT code) override {
    codes.push_back(code);
    return false;
  }
  std::vector<UINT> codes;
};

class ProgressWndLifetimeTest : public progress_toaster_test {
 protected:
  void SetUp() override {
    progress_toaster_test::SetUp();
    if (HasFatalFailure()) return;
    // Bound to the setup window's body, so that the window's broadcast reaches it as an attached page
    // behaviour of the application's list.
    gui([this] {
      auto watch = std::make_unique<broadcast_watch>();
      watch_ = watch.get();
      app()->AddBehaviour(std::move(watch));
      HELEMENT body = plx::testing::select_one(plx::testing::root_of(hwnd()), L"body");
      ASSERT_NE(body, nullptr);
      HTMLayoutSetStyleAttribute(body, "behavior", L"~ToasterBroadcastWatch");
      HTMLayoutUpdateElement(body, TRUE);
    });
    bool attached = false;
    gui([&] { attached = watch_->IsAttached(); });
    ASSERT_TRUE(attached) << "the watch is not bound";
  }

  // How often the watch was told the toaster closed.
  std::size_t closed_broadcasts() {
    std::size_t count = 0;
    gui([&] { count = static_cast<std::size_t>(std::count(watch_->codes.begin(), watch_->codes.end(), 13004u)); });
    return count;
  }

 private:
  broadcast_watch* watch_ = nullptr;  // owned by the application
};

TEST_F(ProgressWndLifetimeTest, EveryWayOfClosingTellsThePageBehavioursOnce) {
  struct close_case {
    const char* how;
    std::int32_t kind;
    const wchar_t* button;  // null: the owner lets the window go
  };
  const close_case cases[] = {
      {"the toaster's hide button", 2, L"close"},
      {"the nag window's close", ProgressWnd::kNagKind, L"close"},
      {"the owner's release", 2, nullptr},
  };
  std::size_t before = closed_broadcasts();
  for (const close_case& c : cases) {
    SCOPED_TRACE(c.how);
    storage.progress_type = c.kind;
    ProgressWnd& toaster = show_toaster();
    const HWND window = handle(toaster);
    hub->SetPosition0(20, 0);
    EXPECT_TRUE(eventually([&] { return text(toaster, L"percent") == L"20%"; }));
    EXPECT_EQ(closed_broadcasts(), before) << "nothing is told while the window is open";
    if (c.button) {
      click(toaster, c.button);
      EXPECT_TRUE(eventually([&] { return !IsWindow(window); }));
      EXPECT_EQ(closed_broadcasts(), before + 1);
      release_toaster();
    } else {
      release_toaster();
      EXPECT_FALSE(IsWindow(window));
    }
    EXPECT_EQ(closed_broadcasts(), before + 1);
    before = closed_broadcasts();
    hub->SetPosition0(0, 0);
  }
}

TEST_F(ProgressWndLifetimeTest, AGoneWindowHearsNothingMoreFromTheHub) {
  ProgressWnd& toaster = show_toaster();
  ASSERT_TRUE(eventually([&] { return toaster_state(toaster) == ToasterState::Shown; }));
  release_toaster();
  // A listener left behind would be a freed object here (the sanitizer's report).
  hub->SetDescription(L"after");
  hub->SetPosition0(90, 0);
  hub->EnableCancel(true);
  EXPECT_EQ(ProgressWnd::MainPercent(), 0u) << "the report reached no window";
}

}  // namespace
