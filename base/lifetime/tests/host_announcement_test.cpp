// Announcing longevities to the host through a connector this program exports itself: refused announcements
// stay pending and are retried at the next registration; each host call runs the largest group left; the
// host's registrations are released once every group ran.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "base/storage/host_exit_callbacks.h"
#include "platform/modules/modules.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::lifetime::create_at_exit_action_node;
using plx::lifetime::impl::at_exit_actions;

struct registration {
  void (*callback)(void*);
  void* data;
  HINSTANCE module;
  unsigned priority;
};

bool host_refuses = false;
std::vector<registration> registered;
std::vector<unsigned> released;  // priorities of released cookies

class host_cookie final : public plx::storage::callback_cookie_holder_ifc {
 public:
  explicit host_cookie(unsigned priority) : priority_(priority) {}
  void release() override {
    released.push_back(priority_);
    delete this;
  }
  unsigned cookie() const override { return priority_; }

 private:
  unsigned priority_;
};

plx::storage::callback_cookie_holder_ifc* register_connector(void (*callback)(void*), void* data, HINSTANCE module,
                                                             unsigned priority) {
  if (host_refuses) return nullptr;
  registered.push_back({callback, data, module, priority});
  return new host_cookie(priority);
}

}  // namespace

PLX_EXPORT("onexit_register_connector_dorad_2", register_connector);

namespace {

class HostAnnouncement : public plx::testing::machine_test {
 protected:
  void add(unsigned longevity) {
    at_exit_actions::register_action(
        create_at_exit_action_node(longevity, [this, longevity] { ran.push_back(longevity); }));
  }
  std::vector<unsigned> priorities() const {
    std::vector<unsigned> out;
    for (const auto& r : registered) out.push_back(r.priority);
    return out;
  }
  std::vector<unsigned> ran;
};

TEST_F(HostAnnouncement, RefusedAnnouncementsAreRetriedAndEachHostCallRunsTheLargestGroup) {
  host_refuses = true;
  add(201006);
  add(200000);
  EXPECT_TRUE(registered.empty());
  host_refuses = false;
  add(201006);  // known already: announces nothing itself, retries nothing
  EXPECT_TRUE(registered.empty());
  add(200);  // below 200000: retries the pending ones, the last pending first
  EXPECT_EQ(priorities(), (std::vector<unsigned>{0, 1006}));
  add(201009);
  EXPECT_EQ(priorities(), (std::vector<unsigned>{0, 1006, 1009}));
  for (const auto& r : registered) EXPECT_EQ(r.module, plx::lifetime::impl::this_module());

  // Whichever registration the host calls, the largest group left runs.
  registered[0].callback(registered[0].data);
  EXPECT_EQ(ran, (std::vector<unsigned>{201009}));
  registered[2].callback(registered[2].data);
  EXPECT_EQ(ran, (std::vector<unsigned>{201009, 201006, 201006}));
  EXPECT_TRUE(released.empty());
  registered[1].callback(registered[1].data);  // the last group: the host's registrations go
  EXPECT_EQ(ran, (std::vector<unsigned>{201009, 201006, 201006, 200000}));
  EXPECT_EQ(released.size(), 3u);
  at_exit_actions::run_actions_down_to(0);
  EXPECT_EQ(ran.back(), 200u);
}

}  // namespace
