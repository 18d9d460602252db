// The installed-products service's notification across processes: the bus service peer broadcasts
// "lumic.global.notification" to the ad-hoc endpoints of the machine, and this process (a Dorad antivirus
// module keeping its data in the installed-products registry) republishes it to its subscriber.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "services/lumic/lumic_events.h"
#include "services/lumic/tests/lumic_test_support.h"
#include "tests/support/bus_service_peer.h"

namespace plx::lumic {
namespace {

class LumicProcesses : public testing::LumicMachine {
 protected:
  void SetUp() override {
    LumicMachine::SetUp();
    StartTransport(L"lumic_test");
  }
};

TEST_F(LumicProcesses, TheServicesAdHocNotificationReachesTheSubscriber) {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<LumicData> seen;
  const auto cookie = RegisterLumicEventHandler(branding::Product::av, LumicState::Finished,
                                                event_routing::GetEventRouting()->CreateSerialTaskQueue(),
                                                [&](const LumicData& data) {
                                                  const std::lock_guard guard(lock);
                                                  seen.push_back(data);
                                                  arrived.notify_all();
                                                });
  plx::testing::bus_service_peer service(machine(), L"lumic_service", L"lumic_test");
  ASSERT_TRUE(service.ready());
  // Not this product's subscription first, then the one it asked for: they arrive in order.
  service.command({"adhoc", "lumic.global.notification",
                   R"({"product_name": "dorad-av", "state": "progress", "operation": "update", "id": "no"})"},
                  "sent");
  service.command({"adhoc", "lumic.global.notification",
                   R"({"product_name": "dorad-av", "state": "finished", "operation": "install", "id": "yes", )"
                   R"("finished": {"result": 0, "restart_required": 1, "silent": false}})"},
                  "sent");
  std::unique_lock guard(lock);
  ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(120), [&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0].id, "yes");
  EXPECT_EQ(seen[0].product_id, L"dorad-av");
  EXPECT_EQ(seen[0].operation, LumicOperation::Install);
  ASSERT_TRUE(seen[0].finished.has_value());
  EXPECT_TRUE(seen[0].finished->restart_required);
}

}  // namespace
}  // namespace plx::lumic
