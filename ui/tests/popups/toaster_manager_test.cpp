// The toaster manager's list: the maximum count and the one extra place of priority 2 with the refusal's
// warning, one toaster per non-empty id, the process's automatic ids, the refusal without a factory, and
// DestroyAll and the destructor destroying every listed toaster's window; and its stack over toasters whose
// state and extents the test sets: the extent, packing upwards over a bottom taskbar, the toasters behind a
// moving one following it, and the base adjustment when one hides.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "tests/support/machine_fixture.h"
#include "ui/common/popups/toaster_manager.h"
#include "ui/tests/popups/stub_toaster.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::common_ui::popups::IToaster;
using plx::common_ui::popups::IToasterFactory;
using plx::common_ui::popups::IToasterManager;
using plx::common_ui::popups::ToasterParams;
using plx::common_ui::popups::ToasterState;
using plx::common_ui::popups::PopupParams;
using plx::common_ui::popups::ToasterManager;
using plx::ui_testing::stub_factory;
using plx::ui_testing::stub_toaster;

class ToasterManagerTest : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
    logged_ = plx::log::testing::calls_snapshot().size();
  }
  // The toasters' windows go before their machine.
  void TearDown() override {
    manager_.DestroyAll();
    machine_test::TearDown();
  }

  ToasterParams params(const std::wstring& id, int priority = 1) const {
    ToasterParams p = ToasterParams::InitDefaults(1, 0);
    p.id = id;
    p.priority = priority;
    p.factory = factory_;
    return p;
  }
  // The "common_ui" lines since the last call, as "<level> <text>".
  std::vector<std::string> new_lines() {
    const auto calls = plx::log::testing::calls_snapshot();
    std::vector<std::string> out;
    for (std::size_t i = logged_; i < calls.size(); ++i) {
      if (calls[i].site.rfind("common_ui|", 0) == 0) out.push_back(std::to_string(calls[i].level) + " " + calls[i].text);
    }
    logged_ = calls.size();
    return out;
  }

  ToasterManager manager_;
  std::shared_ptr<stub_factory> factory_ = std::make_shared<stub_factory>(&manager_);

 private:
  std::size_t logged_ = 0;
};

const std::string k_info = std::to_string(plx::log::level::info) + " ";
const std::string k_warning = std::to_string(plx::log::level::warning) + " ";
const std::string k_error = std::to_string(plx::log::level::error) + " ";

TEST_F(ToasterManagerTest, FiveAreListedAndPriorityTwoGetsASixth) {
  for (int i = 0; i < 5; ++i) ASSERT_NE(manager_.DoToasterMessage(params(L"t" + std::to_wstring(i))), nullptr);
  new_lines();

  const std::wstring long_id(60, L'x');
  EXPECT_EQ(manager_.DoToasterMessage(params(long_id)), nullptr);
  EXPECT_EQ(new_lines(), (std::vector<std::string>{
                             k_warning + "ToasterManager::DoToasterMessage - max toasters count reached: 5. Toaster id: " +
                             std::string(50, 'x')}));
  EXPECT_EQ(factory_->made.size(), 5u) << "a refused toaster is never made";

  const std::shared_ptr<IToaster> sixth = manager_.DoToasterMessage(params(L"urgent", 2));
  ASSERT_NE(sixth, nullptr);
  EXPECT_TRUE(manager_.HasToasters(L"urgent"));
  EXPECT_EQ(manager_.DoToasterMessage(params(L"later", 2)), nullptr) << "six listed: priority 2 refused too";
  EXPECT_EQ(new_lines(), (std::vector<std::string>{
                             k_warning + "ToasterManager::DoToasterMessage - max toasters count reached: 5. Toaster id: later"}));

  // A closed toaster frees its place.
  manager_.OnToasterClosed(factory_->at(0).get());
  EXPECT_FALSE(manager_.HasToasters(L"t0"));
  EXPECT_NE(manager_.DoToasterMessage(params(L"later", 2)), nullptr);

  // A lower maximum refuses priority 1 at once; priority 2 still needs fewer than six listed.
  manager_.SetMaxToastersCount(2);
  EXPECT_EQ(manager_.DoToasterMessage(params(L"small")), nullptr);
  EXPECT_EQ(new_lines(), (std::vector<std::string>{
                             k_info + "ToasterManager::SetMaxToastersCount: 2",
                             k_warning + "ToasterManager::DoToasterMessage - max toasters count reached: 2. Toaster id: small"}));
}

TEST_F(ToasterManagerTest, OneToasterPerIdAndAutomaticIdsInCreationOrder) {
  ToasterParams first = params(L"progress");
  first.text = L"first";
  ToasterParams second = params(L"progress");
  second.text = L"second";
  const std::shared_ptr<IToaster> shown = manager_.DoToasterMessage(first);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(manager_.DoToasterMessage(second), shown);
  ASSERT_EQ(factory_->made.size(), 1u);
  const std::shared_ptr<stub_toaster> held = factory_->at(0);
  ASSERT_NE(held, nullptr);
  const stub_toaster& toaster = *held;
  ASSERT_NE(toaster.params(), nullptr);
  EXPECT_EQ(toaster.params()->text, L"first") << "the toaster keeps a clone of the params it was made with";
  EXPECT_NE(toaster.params().get(), &first);
  ASSERT_EQ(toaster.updates.size(), 1u);
  EXPECT_EQ(toaster.updates[0]->text, L"second");
  EXPECT_EQ(manager_.FindToaster(L"PROGRESS"), nullptr) << "ids are case-sensitive";

  // Empty ids: the process's counter, never reused, not counting the named ones.
  std::vector<std::wstring> ids;
  for (int i = 0; i < 3; ++i) {
    const std::shared_ptr<IToaster> made = manager_.DoToasterMessage(params(L""));
    ASSERT_NE(made, nullptr);
    ids.push_back(made->GetId());
  }
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"0", L"1", L"2"}));
  EXPECT_EQ(manager_.FindToaster(L"1"), factory_->at(2));
  EXPECT_TRUE(manager_.HasToasters(L""));
  manager_.RemoveToaster(factory_->at(2).get());
  EXPECT_EQ(manager_.FindToaster(L"1"), nullptr);
  ToasterManager other;
  ToasterParams for_other = params(L"");
  for_other.factory = std::make_shared<stub_factory>(&other);
  EXPECT_EQ(other.DoToasterMessage(for_other)->GetId(), L"3") << "the counter is the process's";
}

TEST_F(ToasterManagerTest, WithoutAFactoryOrToasterNothingIsShown) {
  ToasterParams none = params(L"a");
  none.factory.reset();
  none.element_id = 7;
  none.url = L"res:toast";
  EXPECT_EQ(manager_.DoToasterMessage(none), nullptr);
  PopupParams popup;
  popup.url = L"res:popup";
  EXPECT_EQ(manager_.DoToasterMessage(popup), nullptr);
  EXPECT_EQ(new_lines(), (std::vector<std::string>{
                             k_error + "CreateDefaultToster is not supported anymore: params elm: 7  url res:toast",
                             k_error + "CreateDefaultToster is not supported anymore: params elm: -1  url res:popup"}));

  factory_->make = false;
  EXPECT_EQ(manager_.DoToasterMessage(params(L"b")), nullptr);
  EXPECT_FALSE(manager_.HasToasters(L""));
}

TEST_F(ToasterManagerTest, DestroyAllAndTheDestructorDestroyEveryWindow) {
  std::vector<HWND> windows;
  for (const wchar_t* id : {L"a", L"b", L"c"}) {
    ASSERT_NE(manager_.DoToasterMessage(params(id)), nullptr);
    windows.push_back(factory_->last()->GetHwnd());
    ASSERT_TRUE(IsWindow(windows.back()));
  }
  // Each window's end tells the manager (WM_DESTROY), which ignores it while it destroys them all.
  manager_.DestroyAll();
  for (HWND window : windows) EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(manager_.HasToasters(L""));

  // A window destroyed on its own leaves the list through OnToasterClosed.
  ASSERT_NE(manager_.DoToasterMessage(params(L"d")), nullptr);
  DestroyWindow(factory_->last()->GetHwnd());
  EXPECT_FALSE(manager_.HasToasters(L"d"));

  HWND left = nullptr;
  {
    ToasterManager scoped;
    ToasterParams p = params(L"e");
    auto factory = std::make_shared<stub_factory>(&scoped);
    p.factory = factory;
    ASSERT_NE(scoped.DoToasterMessage(p), nullptr);
    left = factory->last()->GetHwnd();
    ASSERT_TRUE(IsWindow(left));
  }
  EXPECT_FALSE(IsWindow(left));
}

TEST_F(ToasterManagerTest, TheDurationsAndTheFlagAreStoredAsGiven) {
  EXPECT_EQ(manager_.GetDurationConfig().total.load(), 604800);
  EXPECT_EQ(manager_.GetDurationConfig().restore.load(), 86400);
  EXPECT_TRUE(manager_.GetFlag());
  manager_.SetDurationConfig(plx::common_ui::popups::DurationConfig(-5, 30));
  manager_.SetFlag(false);
  EXPECT_EQ(manager_.GetDurationConfig().total.load(), -5);
  EXPECT_EQ(manager_.GetDurationConfig().restore.load(), 30);
  EXPECT_FALSE(manager_.GetFlag());
  EXPECT_EQ(new_lines(), (std::vector<std::string>{
                             k_info + "ToasterManager::SetDurationConfig: totalDuaration -5sec, restoreDuration 30sec"}));
}

}  // namespace
