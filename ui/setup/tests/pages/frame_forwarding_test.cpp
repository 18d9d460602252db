// A page's own behaviour on the frame's #body: it takes the frame behaviour's place (one behaviour per
// element, so one click of "next" hands over one answer), and the setup window gives its broadcasts, loaded
// documents and arrived data to the attached page behaviours only; "minimize" broadcasts to the page itself.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/frame_page_fixture.h"

namespace {

// A page behaviour that records what the window hands it (GUI thread).
class RecordingPage : public PxBehav_Setup {
 public:
  explicit RecordingPage(const char* name) : PxBehav_Setup(name, 0x10E) { has_language_list_ = false; }

  void OnDocumentLoaded(UINT uid, HWND window) override { calls.push_back("document " + std::to_string(uid) + at(window)); }
  void OnDataArrived(HL_DATA_LOADED* record) override { calls.push_back(record == expected_record ? "data" : "other data"); }
  bool OnBroadcast(HWND window, UINT code) override {
    calls.push_back("broadcast " + std::to_string(code) + at(window));
    return true;
  }

  std::vector<std::string> calls;
  HWND expected_window = nullptr;
  HL_DATA_LOADED* expected_record = nullptr;

 private:
  std::string at(HWND window) const { return window == expected_window ? "" : " elsewhere"; }
};

class FrameForwarding : public plx::setup_testing::frame_page_test {
 protected:
  void SetUp() override {
    frame_page_test::SetUp();
    if (HasFatalFailure()) return;
    gui([&] {
      auto bound = std::make_unique<RecordingPage>("PxBehav_TestPage");
      auto idle = std::make_unique<RecordingPage>("PxBehav_TestIdle");
      page_ = bound.get();
      idle_ = idle.get();
      page_->expected_window = idle_->expected_window = hwnd();
      app()->AddBehaviour(std::move(bound));
      app()->AddBehaviour(std::move(idle));
    });
  }
  // The page's sheet binding its behaviour to #body, as a page's own sheet does.
  void bind_page_behaviour() { set_style(L"body", "behavior", L"~PxBehav_TestPage"); }
  std::vector<std::string> calls(RecordingPage* page) {
    std::vector<std::string> seen;
    gui([&] { seen = page->calls; });
    return seen;
  }

  RecordingPage* page_ = nullptr;
  RecordingPage* idle_ = nullptr;
};

TEST_F(FrameForwarding, ThePagesBehaviourTakesTheFramesPlaceAndOneClickHandsOverOneAnswer) {
  bool frame_attached = true;
  bool page_attached = false;
  int stored_before = -1;
  int stored_after = -1;
  const std::int32_t answer = show_and_wait(plx::mervik::kPageIntro, [&] {
    bind_page_behaviour();
    gui([&] {
      frame_attached = frame_behaviour()->IsAttached();
      page_attached = page_->IsAttached();
    });
    stored_before = notify.store_options.load();
    engine_click(L"next");
    stored_after = notify.store_options.load();
  });
  EXPECT_FALSE(frame_attached) << "one behaviour per element";
  EXPECT_TRUE(page_attached);
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_EQ(stored_after, stored_before + 1) << "one hand-over for one click";
  EXPECT_FALSE(answer_event_set()) << "the answer event was set once";
}

TEST_F(FrameForwarding, TheWindowHandsBroadcastsDocumentsAndDataToTheAttachedPageBehavioursOnly) {
  show(plx::mervik::kPageIntro);
  bind_page_behaviour();
  EXPECT_EQ(SendMessageW(hwnd(), plx::mervik::kSetupBroadcast, 13013, 0), 1);
  static char bytes[] = "<html></html>";
  HL_DATA_LOADED record{};
  record.uri = L"res:other";
  record.data = reinterpret_cast<BYTE*>(bytes);
  record.size = sizeof(bytes) - 1;
  record.status = 200;
  gui([&] {
    page_->expected_record = &record;
    window()->OnDataLoaded(record);
    window()->OnDocumentLoaded(77);
  });
  EXPECT_EQ(calls(page_), (std::vector<std::string>{"broadcast 13013", "data", "document 77"}));
  EXPECT_EQ(calls(idle_), std::vector<std::string>{}) << "a behaviour bound to no element hears nothing";

  // "minimize" asks for the progress toaster and hands the page behaviour the show-window code itself.
  gui([&] { page_->calls.clear(); });
  storage.progress_type = 1;
  engine_click(L"minimize");
  EXPECT_EQ(storage.progress_type, 2);
  EXPECT_EQ(calls(page_), std::vector<std::string>{"broadcast 13003"});
  EXPECT_EQ(calls(idle_), std::vector<std::string>{});

  // The frame page itself is no page data: it is not forwarded.
  gui([&] { page_->calls.clear(); });
  record.uri = L"res:setup";
  gui([&] { window()->OnDataLoaded(record); });
  EXPECT_EQ(calls(page_), std::vector<std::string>{});
}

}  // namespace
