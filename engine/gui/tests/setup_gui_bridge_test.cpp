#include "engine/gui/setup_gui_bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui/gui_globals.h"
#include "engine/gui/tests/support/fake_setup_window.h"
#include "offers/local_storage.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

using testing::FakeSetupWindow;
using Pages = std::vector<std::int32_t>;

// The bridge over a stand-in setup window on a GUI thread of its own; the test thread plays the engine
// thread. Strings come from the test program's own table (tests/resources/lookup_strings.json).
class SetupGuiBridge : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    PublishSetupData(&storage_);
    PublishModuleInstance(GetModuleHandleW(nullptr));
    window_ = std::make_unique<FakeSetupWindow>();
  }
  void TearDown() override {
    window_.reset();
    PublishModuleInstance(nullptr);
    PublishSetupData(nullptr);
    machine_test::TearDown();
  }

  // Shows `page` from an engine thread of its own; once the window has had it, the thread must still be
  // waiting, and `answer` releases it (consuming the event). Returns what SetupGuiShowPage answered.
  std::int32_t ShowAndAnswer(std::int32_t page, std::int32_t answer) {
    struct Call {
      std::int32_t page;
      std::int32_t result = -1;
    } call{page};
    const HANDLE engine = CreateThread(
        nullptr, 0,
        [](LPVOID context) -> DWORD {
          auto* c = static_cast<Call*>(context);
          c->result = SetupGuiShowPage(c->page);
          return 0;
        },
        &call, 0, nullptr);
    EXPECT_NE(engine, nullptr);
    if (!engine) return -1;
    EXPECT_TRUE(window_->WaitForPageSent(engine)) << "answered without showing the page";
    EXPECT_EQ(WaitForSingleObject(engine, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "returned before the answer";
    window_->Answer(answer);
    WaitForSingleObject(engine, INFINITE);
    CloseHandle(engine);
    // The answer event is auto-reset: only a wait on it clears it again.
    EXPECT_EQ(WaitForSingleObject(window_->PageAnswerEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the answer was not waited for";
    return call.result;
  }

  LocalStorage storage_;
  std::unique_ptr<FakeSetupWindow> window_;
};

// Without a running GUI (no application, or one without its window yet) every request answers 0 and the
// window receives nothing.
TEST_F(SetupGuiBridge, WithoutAGuiNothingIsSent) {
  window_->SetDialogAnswer(4);
  window_->SetByIdAnswer(4);
  for (const bool published : {false, true}) {
    SCOPED_TRACE(published ? "application without its window" : "no application");
    if (published) window_->Publish(false);
    EXPECT_EQ(RunningSetupWindow(), nullptr);
    EXPECT_EQ(SetupGuiShowPage(kPageIntro), 0);
    EXPECT_EQ(SetupGuiShowLogViewer(), 0);
    EXPECT_EQ(SetupGuiMessageBox(L"text", L"caption", MB_OK, 0, nullptr), 0);
    EXPECT_EQ(SetupGuiMessageBoxById(33, 36, MB_OK, 0, 0), 0);
    EXPECT_EQ(SetupGuiConsent(33, 0, 0), 0);
  }
  EXPECT_EQ(window_->PagesSent(), Pages{});
  EXPECT_EQ(window_->LogViewers(), 0);
  EXPECT_TRUE(window_->MessageBoxes().empty());
  EXPECT_TRUE(window_->Consents().empty());
  EXPECT_TRUE(window_->ByIdCalls().empty());
  window_->Publish();
  EXPECT_EQ(RunningSetupWindow(), window_.get());
}

// Pages the engine thread waits for answer what the user pressed, and only once the window has the page.
// A page outside the table waits as the table's own pages of wait mode 0 do.
TEST_F(SetupGuiBridge, WaitingPagesAnswerOnceAnswered) {
  window_->Publish();
  const struct {
    std::int32_t page;
    std::int32_t answer;
  } cases[] = {{kPageIntro, kGuiNext}, {kPageCompatibility, kGuiBack}, {kPageOutro, kGuiCancel}, {14, kGuiNext}};
  Pages sent;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(ShowAndAnswer(c.page, c.answer), c.answer);
    sent.push_back(c.page);
    EXPECT_EQ(window_->PagesSent(), sent);
    EXPECT_EQ(window_->CurrentPage(), c.page);
  }
}

// The same waiting page twice in a row is shown again and waited for again, each time with its own answer.
TEST_F(SetupGuiBridge, TheCurrentWaitingPageIsShownAndWaitedForAgain) {
  window_->Publish();
  EXPECT_EQ(ShowAndAnswer(kPageCompatibility, kGuiNext), kGuiNext);
  EXPECT_EQ(ShowAndAnswer(kPageCompatibility, kGuiCancel), kGuiCancel);
  EXPECT_EQ(window_->PagesSent(), (Pages{kPageCompatibility, kPageCompatibility}));
}

// Requests that answer 0 at once from the engine thread: the progress pages (sent unless already shown),
// page 0 (only shows the window), and a page the window did not handle.
TEST_F(SetupGuiBridge, PagesThatDoNotWait) {
  window_->Publish();
  const struct {
    const char* name;
    std::int32_t current;
    std::int32_t page;
    bool handled;
    Pages sent;
    std::int32_t current_after;
  } cases[] = {
      {"progress", kPageIntro, kPageProgress, true, {kPageProgress}, kPageProgress},
      {"uninstall progress", kPageIntro, kPageUninstallProgress, true, {kPageUninstallProgress},
       kPageUninstallProgress},
      {"progress already shown", kPageProgress, kPageProgress, true, {}, kPageProgress},
      {"uninstall progress already shown", kPageUninstallProgress, kPageUninstallProgress, true, {},
       kPageUninstallProgress},
      {"only the window", kPageIntro, kPageNone, true, {kPageNone}, kPageNone},
      {"only the window, nothing current", kPageNone, kPageNone, true, {}, kPageNone},
      {"not handled", kPageProgress, kPageIntro, false, {kPageIntro}, kPageProgress},
  };
  std::size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window_->SetCurrentPage(c.current);
    window_->SetShowPageHandled(c.handled);
    window_->Answer(kGuiBack);  // a stale answer must not be taken for this page's
    EXPECT_EQ(SetupGuiShowPage(c.page), 0);
    const Pages all = window_->PagesSent();
    EXPECT_EQ(Pages(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.sent);
    before = all.size();
    EXPECT_EQ(window_->CurrentPage(), c.current_after);
    WaitForSingleObject(window_->PageAnswerEvent(), 0);  // drop the stale answer
  }
}

// On the GUI thread a page behaviour's switch never waits: it answers 0 once switched, and the current
// page is not shown again.
TEST_F(SetupGuiBridge, TheGuiThreadSwitchesWithoutWaiting) {
  window_->Publish();
  window_->Answer(kGuiBack);  // a wait would take this answer instead of hanging
  std::int32_t switched = -1;
  std::int32_t again = -1;
  window_->gui().run([&] {
    switched = SetupGuiShowPage(kPageGroups);
    again = SetupGuiShowPage(kPageGroups);
  });
  EXPECT_EQ(switched, 0);
  EXPECT_EQ(again, 0);
  EXPECT_EQ(window_->PagesSent(), Pages{kPageGroups});
  EXPECT_EQ(window_->CurrentPage(), kPageGroups);
}

// The message box record carries every field to the window; the window's heap answer is read (and freed:
// the sanitizer's leak check), none reads as 0.
TEST_F(SetupGuiBridge, MessageBoxesCarryTheirRecord) {
  window_->Publish();
  window_->SetDialogAnswer(kGuiNo);
  EXPECT_EQ(SetupGuiMessageBox(L"Go on?", L"Setup", MB_YESNO | MB_ICONQUESTION, 1, L"<b>More</b>"), kGuiNo);
  window_->SetDialogAnswer(std::nullopt);
  EXPECT_EQ(SetupGuiMessageBox(L"Done.", L"Setup", MB_OK, 0, nullptr), 0);
  const auto boxes = window_->MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, window_->WindowHandle());
  EXPECT_EQ(boxes[0].text, L"Go on?");
  EXPECT_EQ(boxes[0].second_text, L"<b>More</b>");
  EXPECT_EQ(boxes[0].caption, L"Setup");
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(boxes[0].reserved, 1u);
  EXPECT_EQ(boxes[1].text, L"Done.");
  EXPECT_EQ(boxes[1].second_text, std::nullopt);
  EXPECT_EQ(boxes[1].reserved, 0u);
  EXPECT_EQ(window_->Refused(), 0) << "field counts";
}

TEST_F(SetupGuiBridge, MessageBoxByIdIsTheWindows) {
  window_->Publish();
  window_->SetByIdAnswer(kGuiRetry);
  EXPECT_EQ(SetupGuiMessageBoxById(33, 36, MB_RETRYCANCEL, 1, 35), kGuiRetry);
  const std::vector<FakeSetupWindow::ByIdRecord> expected{{window_->WindowHandle(), 33, 36, MB_RETRYCANCEL, 1, 35}};
  EXPECT_EQ(window_->ByIdCalls(), expected);
}

TEST_F(SetupGuiBridge, TheLogViewersAnswer) {
  window_->Publish();
  window_->SetDialogAnswer(7);
  EXPECT_EQ(SetupGuiShowLogViewer(), 7);
  window_->SetDialogAnswer(std::nullopt);
  EXPECT_EQ(SetupGuiShowLogViewer(), 0);
  EXPECT_EQ(window_->LogViewers(), 2);
}

// Consent texts in the store's language (English where it has none); caption id 0 is the edition's
// display name with the brand.
TEST_F(SetupGuiBridge, ConsentPromptsCarryTheirTexts) {
  window_->Publish();
  storage_.language = 1031;
  storage_.edition = 1;
  const std::wstring product = plx::branding::GetProductDisplayName(1, true, 0);
  ASSERT_FALSE(product.empty());
  const struct {
    UINT text_id;
    UINT caption_id;
    UINT countdown;
    std::optional<std::int32_t> answer;
    std::int32_t result;
    std::wstring text;
    std::wstring caption;
  } cases[] = {
      {36, 0, 60, kGuiYes, kGuiYes, L"Installation", product},
      {35, 36, 0, kGuiNo, kGuiNo, L"Only in English", L"Installation"},
      {36, 35, 5, std::nullopt, 0, L"Installation", L"Only in English"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text_id);
    window_->SetDialogAnswer(c.answer);
    EXPECT_EQ(SetupGuiConsent(c.text_id, c.caption_id, c.countdown), c.result);
    const auto consents = window_->Consents();
    ASSERT_FALSE(consents.empty());
    EXPECT_EQ(consents.back().text, c.text);
    EXPECT_EQ(consents.back().caption, c.caption);
    EXPECT_EQ(consents.back().countdown, c.countdown);
  }
  EXPECT_EQ(window_->Refused(), 0) << "field counts";
}

}  // namespace
}  // namespace plx::mervik
