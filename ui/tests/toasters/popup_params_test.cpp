// Toaster params: the defaults InitDefaults gives, and a clone through the base class that keeps the dynamic
// type and every field, copies the callback and the durations and shares the factory.
#include "ui/common/popups/popup_params.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using plx::common_ui::popups::DurationConfig;
using plx::common_ui::popups::IToaster;
using plx::common_ui::popups::IToasterFactory;
using plx::common_ui::popups::PopupParams;
using plx::common_ui::popups::ToasterParams;

class null_factory : public IToasterFactory {
 public:
  std::shared_ptr<IToaster> Create() override { return nullptr; }
};

TEST(PopupParamsTest, InitDefaultsGivesTheKindAndStyleWithTheDocumentedDefaults) {
  const ToasterParams p = ToasterParams::InitDefaults(1, 7);
  EXPECT_EQ(p.kind, 1);
  EXPECT_EQ(p.style, 7);
  EXPECT_TRUE(p.url.empty() && p.id.empty() && p.text.empty());
  EXPECT_EQ(p.display_seconds, 0);
  EXPECT_EQ(p.element_id, -1);
  EXPECT_FALSE(p.flag_a);
  EXPECT_TRUE(p.flag_b);
  EXPECT_FALSE(p.flag_c);
  EXPECT_FALSE(p.minimize_on_expiry);
  EXPECT_TRUE(p.respect_full_screen);
  EXPECT_EQ(p.durations.total.load(), 604800);
  EXPECT_EQ(p.durations.restore.load(), 86400);
  EXPECT_EQ(p.priority, 1);
  EXPECT_EQ(p.factory, nullptr);
}

TEST(PopupParamsTest, ACloneKeepsTheTypeAndFieldsCopiesTheCallbackAndSharesTheFactory) {
  ToasterParams p = ToasterParams::InitDefaults(1, 0);
  p.url = L"res:toaster.htm";
  p.id = L"progress";
  p.text = L"42%";
  p.display_seconds = 9;
  p.element_id = 12;
  p.flag_a = true;
  p.flag_b = false;
  p.minimize_on_expiry = true;
  p.respect_full_screen = false;
  p.value_first = 3;
  p.durations = DurationConfig(60, 30);
  p.priority = 2;
  p.factory = std::make_shared<null_factory>();
  auto calls = std::make_shared<int>(0);
  p.callback = [calls] { ++*calls; };

  const PopupParams& base = p;
  const std::unique_ptr<PopupParams> copy = base.Clone();
  const auto* clone = dynamic_cast<const ToasterParams*>(copy.get());
  ASSERT_NE(clone, nullptr) << "the clone is toaster params";
  EXPECT_EQ(clone->url, p.url);
  EXPECT_EQ(clone->id, p.id);
  EXPECT_EQ(clone->text, p.text);
  EXPECT_EQ(clone->display_seconds, 9);
  EXPECT_EQ(clone->element_id, 12);
  EXPECT_TRUE(clone->flag_a);
  EXPECT_FALSE(clone->flag_b);
  EXPECT_TRUE(clone->minimize_on_expiry);
  EXPECT_FALSE(clone->respect_full_screen);
  EXPECT_EQ(clone->value_first, 3);
  EXPECT_EQ(clone->durations.total.load(), 60);
  EXPECT_EQ(clone->durations.restore.load(), 30);
  EXPECT_EQ(clone->priority, 2);
  EXPECT_EQ(clone->factory, p.factory);

  // The callback is a copy: it outlives the original and calls what the original called.
  p.callback = nullptr;
  ASSERT_TRUE(clone->callback);
  clone->callback();
  EXPECT_EQ(*calls, 1);
  // The durations are the clone's own.
  p.durations.total.store(1);
  EXPECT_EQ(clone->durations.total.load(), 60);
}

}  // namespace
