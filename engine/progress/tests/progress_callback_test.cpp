#include "engine/progress/progress_callback.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/root/objects/shared_objects.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

// Records every call as text.
class Recorder : public ProgressInterface {
 public:
  void SetTitle(ProgressCallback*, const wchar_t* text) override { calls.push_back(L"title " + Text(text)); }
  void SetDescription(ProgressCallback*, const wchar_t* text) override { calls.push_back(L"desc " + Text(text)); }
  void SetProgress(ProgressCallback*, std::int32_t percent1, std::int32_t percent0) override {
    calls.push_back(L"progress " + std::to_wstring(percent1) + L" " + std::to_wstring(percent0));
  }
  void ShowProgress(ProgressCallback*, bool show) override { calls.push_back(L"show " + std::to_wstring(show)); }
  void SetIndeterminate(ProgressCallback*, bool on, std::int32_t value) override {
    calls.push_back(L"indeterminate " + std::to_wstring(on) + L" " + std::to_wstring(value));
  }
  void EnableCancel(ProgressCallback*, bool enable) override { calls.push_back(L"cancel " + std::to_wstring(enable)); }
  void Notify(std::int32_t value) override { calls.push_back(L"finished " + std::to_wstring(value)); }

  std::vector<std::wstring> Take() { return std::exchange(calls, {}); }
  std::vector<std::wstring> calls;

 private:
  static std::wstring Text(const wchar_t* text) { return text ? text : L"(null)"; }
};

class Strings : public IPmGuiConnector {
 public:
  bool GetString(std::uint32_t id, std::wstring& text) override {
    if (id != 7) return false;
    text = L"seven";
    return true;
  }
  // The hub reads strings only.
  bool GetErrorString(std::uint32_t, std::wstring&) override { return false; }
  bool LoadString(std::uint32_t, wchar_t*, std::uint32_t*, std::uint16_t) override { return false; }
  std::int32_t MessageBoxById(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
    return 0;
  }
  std::int32_t MessageBox(const wchar_t*, const wchar_t*, std::uint32_t, std::uint32_t, const wchar_t*) override {
    return 0;
  }
  std::int32_t ConsentById(std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
  std::int32_t Consent(const wchar_t*, const wchar_t*, std::uint32_t) override { return 0; }
  bool ConfirmUninstall() override { return true; }
  bool ConfirmProtectedAreaEntry() override { return true; }
  void ShowProgressPage(bool) override {}
};

using Calls = std::vector<std::wstring>;

class Progress : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    hub_ = std::make_unique<ProgressCallback>();
    ASSERT_TRUE(hub_->AddListener(&recorder_));
  }
  void TearDown() override {
    hub_.reset();
    machine_test::TearDown();
  }
  std::unique_ptr<ProgressCallback> hub_;
  Recorder recorder_;
};

TEST_F(Progress, PositionsReportOnlyChangedPercentages) {
  EXPECT_EQ(hub_->GetPercent0(), 0);
  EXPECT_EQ(hub_->GetPercent1(), 0);
  // The first report of a fresh channel is made even at 0 percent.
  EXPECT_FALSE(hub_->SetPosition0(0, 0));
  EXPECT_EQ(recorder_.Take(), (Calls{L"progress 0 0"}));
  EXPECT_FALSE(hub_->SetPosition0(0, 0));
  EXPECT_TRUE(recorder_.Take().empty());

  hub_->SetRange0(200, 0);
  EXPECT_TRUE(recorder_.Take().empty());
  hub_->SetPosition0(50, 0);
  EXPECT_EQ(recorder_.Take(), (Calls{L"progress 0 25"}));
  hub_->AddPosition0(1, 0);
  EXPECT_TRUE(recorder_.Take().empty());
  EXPECT_EQ(hub_->GetPosition0(), 51u);

  // A new range makes the next report even at an unchanged percentage; the 64-bit halves join.
  hub_->SetRange1(0, 1);
  hub_->SetPosition1(0, 0);
  EXPECT_EQ(recorder_.Take(), (Calls{L"progress 0 25"}));
  hub_->SetPosition1(0x80000000u, 0);
  EXPECT_EQ(recorder_.Take(), (Calls{L"progress 50 25"}));
  EXPECT_EQ(hub_->GetPosition1(), 0x80000000u);
}

TEST_F(Progress, PositionsClampAtTheRangeAndTheMainChannelResetsTheSubStep) {
  hub_->SetRange0(10, 0);
  hub_->SetPosition0(15, 0);
  EXPECT_EQ(hub_->GetPosition0(), 10u);
  EXPECT_EQ(hub_->GetPercent0(), 100);
  recorder_.Take();

  hub_->SetRange1(4, 0);
  hub_->SetPosition1(3, 0);
  EXPECT_EQ(recorder_.Take(), (Calls{L"progress 75 100"}));
  hub_->SetRange0(20, 0);
  hub_->SetPosition0(5, 0);
  EXPECT_EQ(recorder_.Take(), (Calls{L"progress 0 25"}));
  EXPECT_EQ(hub_->GetPosition1(), 0u);
  // Channel 1 is back at range 100.
  hub_->SetPosition1(3, 0);
  EXPECT_EQ(recorder_.Take(), (Calls{L"progress 3 25"}));

  // A range of 0 is ignored.
  hub_->SetRange1(0, 0);
  hub_->AddPosition1(1, 0);
  EXPECT_EQ(recorder_.Take(), (Calls{L"progress 4 25"}));
}

TEST_F(Progress, TextsAndSwitchesReachEveryListenerOnce) {
  Recorder second;
  EXPECT_FALSE(hub_->AddListener(&recorder_));
  EXPECT_FALSE(hub_->AddListener(nullptr));
  EXPECT_TRUE(hub_->AddListener(&second));
  hub_->SetTitle(L"T");
  hub_->SetDescription(nullptr);
  hub_->ShowProgress(true);
  hub_->SetIndeterminate(true, 9);
  hub_->EnableCancel(false);
  hub_->NotifyFinished(3);
  const Calls expected{L"title T", L"desc (null)", L"show 1", L"indeterminate 1 9", L"cancel 0", L"finished 3"};
  EXPECT_EQ(recorder_.Take(), expected);
  EXPECT_EQ(second.Take(), expected);
  EXPECT_EQ(hub_->GetTitle(), L"T");
  EXPECT_EQ(hub_->GetDescription(), L"");

  EXPECT_TRUE(hub_->RemoveListener(&second));
  EXPECT_FALSE(hub_->RemoveListener(&second));
  hub_->SetTitle(L"U");
  EXPECT_TRUE(second.Take().empty());
  EXPECT_EQ(recorder_.Take(), (Calls{L"title U"}));
}

TEST_F(Progress, StringIdsNeedASourceThatKnowsThem) {
  hub_->SetTitleById(7);
  EXPECT_TRUE(recorder_.Take().empty());
  Strings strings;
  hub_->SetStringSource(&strings);
  hub_->SetTitleById(7);
  hub_->SetDescriptionById(7);
  hub_->SetDescriptionById(8);
  EXPECT_EQ(recorder_.Take(), (Calls{L"title seven", L"desc seven"}));
  hub_->SetStringSource(nullptr);
  hub_->SetTitleById(7);
  EXPECT_TRUE(recorder_.Take().empty());
}

TEST_F(Progress, CancellationIsSeenOnceAndKeptWhileMutedReportsAnswerFalse) {
  HANDLE shutdown = root::OpenSharedEvent(EVENT_ALL_ACCESS, FALSE, 0x4007D, TRUE);
  ASSERT_NE(shutdown, nullptr);
  EXPECT_FALSE(hub_->SetTitle(L"a"));
  SetEvent(shutdown);
  hub_->SetMuted(true);
  EXPECT_FALSE(hub_->SetTitle(L"muted"));
  EXPECT_FALSE(hub_->SetPosition0(50, 0));
  EXPECT_EQ(hub_->GetTitle(), L"a");
  recorder_.Take();
  hub_->SetMuted(false);
  EXPECT_TRUE(recorder_.Take().empty());

  EXPECT_TRUE(hub_->SetTitle(L"b"));
  ResetEvent(shutdown);
  // Every report answers true from now on.
  EXPECT_TRUE(hub_->SetDescription(L"c"));
  EXPECT_TRUE(hub_->SetPosition0(1, 0));
  EXPECT_TRUE(hub_->SetRange1(5, 0));
  EXPECT_TRUE(hub_->SetTitleById(1));
  EXPECT_TRUE(hub_->ShowProgress(false));
  EXPECT_TRUE(hub_->NotifyFinished(0));
  CloseHandle(shutdown);
}

}  // namespace
}  // namespace plx::mervik
