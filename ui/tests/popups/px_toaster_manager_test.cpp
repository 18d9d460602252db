// The GUI's toaster manager: params of another kind reach the base unchanged, popup messages must be
// popup-message params, categories 0 to 12 share one toaster each ("category-N") while others keep their id,
// and the message's flag bits 0x8 and 0x400 set the popup's two options, again on each message it shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "ui/tests/popups/stub_toaster.h"
#include "ui/toasters/px_htm_popup.h"
#include "ui/toasters/px_popup_message_params.h"
#include "ui/toasters/px_toaster_manager.h"

namespace {

using plx::ui_testing::stub_factory;
using plx::common_ui::popups::IToaster;
using plx::common_ui::popups::IToasterFactory;
using plx::common_ui::popups::IToasterManager;
using plx::common_ui::popups::ToasterParams;
using plx::common_ui::popups::ToasterState;

// A popup without a window of its own: the manager tests need only its options.
class stub_popup : public PxHtm_Popup {
 public:
  using PxHtm_Popup::PxHtm_Popup;
  HWND GetHwnd() const override { return nullptr; }
  bool Create() override { return true; }
};

class popup_factory : public IToasterFactory {
 public:
  explicit popup_factory(IToasterManager* manager) : manager_(manager) {}
  std::shared_ptr<IToaster> Create() override {
    ++made;
    return std::make_shared<stub_popup>(manager_, nullptr);
  }
  int made = 0;

 private:
  IToasterManager* manager_;
};

class PxToasterManagerTest : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    manager_.DestroyAll();
    machine_test::TearDown();
  }
  PxPopupMessageParams message(int category, std::uint32_t flags, const std::wstring& id = L"msg") {
    PxPopupMessageParams p;
    p.category = category;
    p.flags = flags;
    p.id = id;
    p.factory = popups_;
    return p;
  }

  PxToasterManager manager_;
  std::shared_ptr<popup_factory> popups_ = std::make_shared<popup_factory>(&manager_);
};

TEST_F(PxToasterManagerTest, OtherKindsPassToTheBaseAndPopupMessagesNeedTheirParams) {
  auto toasters = std::make_shared<stub_factory>(&manager_);
  ToasterParams plain = ToasterParams::InitDefaults(0, 0);
  plain.id = L"plain";
  plain.factory = toasters;
  ASSERT_NE(manager_.DoToasterMessage(plain), nullptr);
  EXPECT_EQ(toasters->made.size(), 1u);
  EXPECT_TRUE(manager_.HasToasters(L"plain"));

  // A popup message's params under another kind keep their id: the category rule is the kind's.
  PxPopupMessageParams other_kind = message(4, 0x8, L"kind two");
  other_kind.kind = 2;
  const std::shared_ptr<IToaster> shown = manager_.DoToasterMessage(other_kind);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetId(), L"kind two");
  EXPECT_EQ(dynamic_cast<PxHtm_Popup&>(*shown).GetFirstOption(), 0) << "nor are its flags read";

  // Kind 1 without popup-message params: nothing is made.
  ToasterParams not_a_message = ToasterParams::InitDefaults(1, 0);
  not_a_message.factory = toasters;
  EXPECT_EQ(manager_.DoToasterMessage(not_a_message), nullptr);
  EXPECT_EQ(toasters->made.size(), 1u);
}

TEST_F(PxToasterManagerTest, CategoriesZeroToTwelveShareOneToasterEach) {
  struct row {
    int category;
    std::wstring id;
  };
  const std::vector<row> rows = {{0, L"category-0"}, {7, L"category-7"}, {12, L"category-12"},
                                 {13, L"msg"},       {-1, L"msg"},       {1000, L"msg"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.category);
    const int made = popups_->made;
    const std::shared_ptr<IToaster> first = manager_.DoToasterMessage(message(r.category, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), r.id);
    EXPECT_EQ(manager_.DoToasterMessage(message(r.category, 0)), first) << "the same id: the same toaster";
    EXPECT_EQ(popups_->made, made + 1);
    manager_.DestroyAll();
  }
}

TEST_F(PxToasterManagerTest, FlagBitsSetThePopupsOptions) {
  struct row {
    std::uint32_t flags;
    BYTE first;
    BYTE second;
  };
  const row rows[] = {{0x0, 0, 0}, {0x8, 1, 0}, {0x400, 0, 1}, {0x408, 1, 1}, {0x3F7, 0, 0}, {0xFFFFFFFF, 1, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.flags);
    // One toaster for the category: each message sets its options anew.
    const std::shared_ptr<IToaster> shown = manager_.DoToasterMessage(message(3, r.flags));
    ASSERT_NE(shown, nullptr);
    const auto& popup = dynamic_cast<const PxHtm_Popup&>(*shown);
    EXPECT_EQ(popup.GetFirstOption(), r.first);
    EXPECT_EQ(popup.GetSecondOption(), r.second);
  }
  EXPECT_EQ(popups_->made, 1);
}

}  // namespace
