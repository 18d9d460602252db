// The file dispatcher's coalescing on a machine whose clock runs five hundred times slower than real time, so
// that its 2 ms delays are long enough for a test to notify several times within one.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/machine/time/time.h"
#include "system/files/callback_dispatcher.h"
#include "system/files/tests/watch_recorder.h"
#include "tests/support/machine_fixture.h"

namespace plx::files {
namespace {

using testing::call;
using testing::watch_recorder;
using WCT = WatcherChangeType;

class CallbackDispatcher : public plx::testing::scaled_machine_test {
 protected:
  double scale() const override { return 0.002; }

  static std::uint64_t now_ms() {
    ULONGLONG ticks = 0;
    QueryUnbiasedInterruptTime(&ticks);
    return ticks / 10000;
  }
};

TEST_F(CallbackDispatcher, ABurstOfModifiedIsOneDeliveryAfterTwoDelays) {
  watch_recorder recorder;
  std::uint64_t delivered_at = 0;
  auto dispatcher = std::make_unique<callback_dispatcher>([&](WCT kind) {
    delivered_at = now_ms();
    recorder.record(L"", kind);
  });
  const std::uint64_t start = now_ms();
  for (int i = 0; i < 5; ++i) dispatcher->on_change(L"settings.ini", L"settings.ini", WCT::modified);
  ASSERT_TRUE(recorder.wait_for_count(1));
  dispatcher.reset();  // cancels and waits for anything still scheduled
  EXPECT_EQ(recorder.calls(), (std::vector<call>{{L"", WCT::modified}}));
  EXPECT_GE(delivered_at - start, 4u);  // postponed once by the further notifications
}

TEST_F(CallbackDispatcher, ASingleModifiedWaitsOneDelay) {
  watch_recorder recorder;
  std::uint64_t delivered_at = 0;
  callback_dispatcher dispatcher([&](WCT kind) {
    delivered_at = now_ms();
    recorder.record(L"", kind);
  });
  const std::uint64_t start = now_ms();
  dispatcher.on_change(L"a.ini", L"a.ini", WCT::modified);
  ASSERT_TRUE(recorder.wait_for_count(1));
  EXPECT_GE(delivered_at - start, 2u);
}

TEST_F(CallbackDispatcher, ModifiedThenRemovedGivesOnlyRemoved) {
  watch_recorder recorder;
  callback_dispatcher dispatcher([&](WCT kind) { recorder.record(L"", kind); });
  dispatcher.on_change(L"a.ini", L"a.ini", WCT::modified);
  dispatcher.on_change(L"a.ini", L"a.ini", WCT::removed);
  ASSERT_TRUE(recorder.wait_for_count(1));
  // A later "modified" is delivered after its own delay; the dropped one, due earlier, would have come first.
  dispatcher.on_change(L"a.ini", L"a.ini", WCT::modified);
  ASSERT_TRUE(recorder.wait_for_count(2));
  EXPECT_EQ(recorder.calls(), (std::vector<call>{{L"", WCT::removed}, {L"", WCT::modified}}));
}

TEST_F(CallbackDispatcher, OnlyTheWatchedNameInAnyLetterCase) {
  watch_recorder recorder;
  callback_dispatcher dispatcher([&](WCT kind) { recorder.record(L"", kind); });
  for (const wchar_t* other : {L"a.ini.bak", L"a.in", L"b.ini", L""}) dispatcher.on_change(L"a.ini", other, WCT::added);
  dispatcher.on_change(L"a.ini", L"A.INI", WCT::renamed);
  ASSERT_TRUE(recorder.wait_for_count(1));
  EXPECT_EQ(recorder.calls(), (std::vector<call>{{L"", WCT::renamed}}));
}

TEST_F(CallbackDispatcher, AThrowingCallbackDoesNotStopLaterDeliveries) {
  watch_recorder recorder;
  int calls = 0;
  callback_dispatcher dispatcher([&](WCT kind) {
    recorder.record(L"", kind);
    if (++calls == 1) throw std::runtime_error("first");
  });
  dispatcher.on_change(L"a.ini", L"a.ini", WCT::added);
  ASSERT_TRUE(recorder.wait_for_count(1));
  dispatcher.on_change(L"a.ini", L"a.ini", WCT::removed);
  ASSERT_TRUE(recorder.wait_for_count(2));
  EXPECT_EQ(recorder.calls(), (std::vector<call>{{L"", WCT::added}, {L"", WCT::removed}}));
}

TEST(WatcherChangeType, NamesAndActions) {
  EXPECT_STREQ(WatcherChangeTypeName(WCT::renamed), "renamed");
  EXPECT_STREQ(WatcherChangeTypeName(static_cast<WCT>(7)), "<Unknown>");
  EXPECT_EQ(ChangeTypeFromAction(2), WCT::removed);
  EXPECT_EQ(ChangeTypeFromAction(3), WCT::modified);
  EXPECT_EQ(ChangeTypeFromAction(5), WCT::renamed);
  EXPECT_THROW(ChangeTypeFromAction(6), std::logic_error);
  EXPECT_THROW(ChangeTypeFromAction(0), std::logic_error);
}

}  // namespace
}  // namespace plx::files
