// Command sequences: the braced parts of a text become the steps of a sequence, one step per WM_APP+5 posted
// to the target window, each started by the window and finished by the executor's step report; a new
// sequence that loads a page cancels the waiting ones that load a page.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "ui/app/px_app.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/tests/common/message_window.h"
#include "ui/tests/support/ui_test_module.h"

namespace {

// Takes every app and frame command and notes its text.
class sequence_app : public PxApp {
 public:
  bool OnPxCommand(PxHtm_Command* command) override {
    ran.push_back(command->text);
    return true;
  }
  std::vector<std::wstring> ran;
};

class InvokerTest : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::ui_testing::install_ui_modules(machine());
    // The target window's part: run the first waiting command of the sequence the message names.
    window_ = std::make_unique<plx::ui_testing::message_window>(
        [this](UINT message, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
          if (message != WM_PX_SEQUENCE_STEP) return std::nullopt;
          delivered_.emplace_back(wparam, lparam);
          if (PxHtm_Command* step = app_.NextStep(static_cast<int>(lparam)))
            step->Execute(reinterpret_cast<HWND>(wparam));
          return 1;
        });
    target_ = window_->get();
    ASSERT_NE(target_, nullptr);
    app_.target_window = target_;
  }
  void TearDown() override {
    window_.reset();
    machine_test::TearDown();
  }

  // Dispatches the step messages waiting for the target, at most `most`; how many there were.
  int run_steps(int most = 100) {
    int count = 0;
    MSG msg{};
    while (count < most && PeekMessageW(&msg, target_, WM_PX_SEQUENCE_STEP, WM_PX_SEQUENCE_STEP, PM_REMOVE)) {
      DispatchMessageW(&msg);
      ++count;
    }
    return count;
  }
  int waiting_steps() {
    int count = 0;
    MSG msg{};
    std::vector<MSG> taken;
    while (PeekMessageW(&msg, target_, WM_PX_SEQUENCE_STEP, WM_PX_SEQUENCE_STEP, PM_REMOVE)) taken.push_back(msg);
    for (const MSG& m : taken) {
      PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
      ++count;
    }
    return count;
  }

  sequence_app app_;
  std::unique_ptr<plx::ui_testing::message_window> window_;
  HWND target_ = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> delivered_;

};

TEST_F(InvokerTest, ASequenceRunsOneStepPerPostedMessage) {
  app_.Enqueue(L"{app:one}{app:two}{app:three}", 0x55, nullptr, nullptr);
  ASSERT_EQ(waiting_steps(), 1);
  for (const wchar_t* expected : {L"app:one", L"app:two", L"app:three"}) {
    SCOPED_TRACE(plx::platform::to_utf8(expected));
    ASSERT_EQ(run_steps(1), 1);
    ASSERT_FALSE(app_.ran.empty());
    EXPECT_EQ(app_.ran.back(), expected);
  }
  EXPECT_EQ(run_steps(), 0) << "the last step posts nothing more";
  EXPECT_EQ(app_.ran.size(), 3u);
  ASSERT_EQ(delivered_.size(), 3u);
  for (const auto& [wparam, lparam] : delivered_) {
    EXPECT_EQ(wparam, 0x55u) << "the caller's wParam on every step";
    EXPECT_EQ(lparam, 0) << "the first sequence's id";
  }
  EXPECT_EQ(app_.FindSequence(0), nullptr) << "a finished sequence is removed";
}

TEST_F(InvokerTest, TheTextSplitsIntoItsBracedParts) {
  struct split_case {
    std::wstring text;
    std::vector<std::wstring> commands;  // the commands' texts
  };
  const std::wstring long_part = L"app:" + std::wstring(10100, L'x');
  const split_case cases[] = {
      {L"{app:a}between{app:b}", {L"app:a", L"app:b"}},
      {L"lead{app:a}{app:b", {L"app:a", L"app:b"}},
      {L"{app:a}{}{app:b}", {L"app:a", L"", L"app:b"}},
      {L"{" + long_part + L"}", {long_part.substr(0, 10000)}},
      {L"no braces", {}},
  };
  int id = 0;
  for (const split_case& c : cases) {
    SCOPED_TRACE(plx::platform::to_utf8(c.text.substr(0, 40)));
    app_.Enqueue(c.text.c_str(), 0, nullptr, nullptr);
    const Invoker::Sequence* sequence = app_.FindSequence(id++);
    ASSERT_NE(sequence, nullptr);
    std::vector<std::wstring> texts;
    for (const auto& command : sequence->commands) {
      texts.push_back(command->text);
      EXPECT_EQ(command->sequence_id, sequence->id);
      EXPECT_EQ(command->invoker, &app_);
    }
    EXPECT_EQ(texts, c.commands);
    EXPECT_EQ(sequence->count, c.commands.size());
    EXPECT_EQ(sequence->target, target_);
  }
  // A null text makes no sequence and takes no id.
  app_.Enqueue(nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(app_.FindSequence(id), nullptr);
  app_.Enqueue(L"{app:next}", 0, nullptr, nullptr);
  EXPECT_NE(app_.FindSequence(id), nullptr);
}

TEST_F(InvokerTest, AStepReportOfAnotherNameDoesNothing) {
  app_.Enqueue(L"{app:one}{app:two}", 0, nullptr, nullptr);
  ASSERT_EQ(waiting_steps(), 1);
  app_.StepDone(0, L"two", 0);
  app_.StepDone(7, L"one", 0);  // no such sequence
  const Invoker::Sequence* sequence = app_.FindSequence(0);
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->commands.size(), 2u);
  EXPECT_EQ(waiting_steps(), 1) << "no step was posted";
  // The report of the waiting step's own name moves on.
  app_.StepDone(0, L"one", 0);
  EXPECT_EQ(sequence->commands.size(), 1u);
  EXPECT_EQ(waiting_steps(), 2);
}

TEST_F(InvokerTest, ANewPageLoadCancelsTheWaitingSequencesThatLoadAPage) {
  app_.Enqueue(L"{app:first}{load_page:page_a}{app:after_a}", 0, nullptr, nullptr);
  app_.Enqueue(L"{app:other}", 0, nullptr, nullptr);
  ASSERT_EQ(run_steps(1), 1);  // the first sequence's first step
  EXPECT_EQ(app_.ran, (std::vector<std::wstring>{L"app:first"}));
  // Before its page load ran, a second page load comes.
  app_.Enqueue(L"{load_page:page_b}{app:b}", 0, nullptr, nullptr);
  ASSERT_NE(app_.FindSequence(0), nullptr);
  EXPECT_TRUE(app_.FindSequence(0)->cancelled);
  EXPECT_FALSE(app_.FindSequence(1)->cancelled) << "it loads no page";
  EXPECT_FALSE(app_.FindSequence(2)->cancelled);
  EXPECT_EQ(app_.NextStep(0), nullptr);
  run_steps();
  EXPECT_EQ(app_.ran, (std::vector<std::wstring>{L"app:first", L"app:other", L"load_page:page_b", L"app:b"}))
      << "the cancelled sequence's rest never runs";
  EXPECT_NE(app_.FindSequence(0), nullptr) << "a cancelled sequence stays stored";
}

}  // namespace
