// After the library's exit actions the process no longer reaches the product's service: the context is
// closed, every call answers 0x80046400 with 1115 and no user can take the binding again. A test program of
// its own: the exit is once per process.
#include <gtest/gtest.h>

#include "base/lifetime/exit_actions.h"
#include "settings/product/service/service_binding.h"
#include "settings/product/tests/service_peer_fixture.h"

namespace {

namespace av = plx::projects::settings_av::rpc;

class ServiceBindingExit : public plx::testing::service_peer_test {};

TEST_F(ServiceBindingExit, AfterTheExitActionsNothingReachesTheService) {
  ASSERT_TRUE(serve());
  ASSERT_TRUE(av::AcquireServiceBinding());
  const auto set = [](std::int32_t value) {
    std::int32_t status = -7;
    return av::CallWithContext([&](av::client::context handle) {
      return av::client::SetInt32(handle, 1, L"settings", L"Common", L"Answer", value, &status);
    });
  };
  EXPECT_EQ(set(1), 0);
  EXPECT_EQ(opened(), 1);
  plx::lifetime::impl::at_exit_actions::run_actions_down_to(100);
  EXPECT_EQ(closed(), 1) << "the exit closed the context";
  EXPECT_EQ(set(2), av::k_call_failed);
  EXPECT_EQ(GetLastError(), 1115u);
  EXPECT_FALSE(av::AcquireServiceBinding());
  EXPECT_FALSE(av::ReleaseServiceBinding(false));
  EXPECT_EQ(opened(), 0);
}

}  // namespace
