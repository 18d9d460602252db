// The bus's generic event sender is the transport's only while the transport's module is there.
#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "routing/cross_product/full_paths.h"
#include "routing/rpc/rpc_module.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

std::string failure_of(const std::string& path) {
  try {
    plx::binding::send_generic_event(path, L"text", {});
  } catch (const plx::exceptions::error& error) {
    return error.what();
  }
  return "sent";
}

class InstalledSenders : public plx::testing::machine_test {};

TEST_F(InstalledSenders, TheGenericEventGoesThroughTheTransportsModuleOnceItIsMade) {
  EXPECT_EQ(failure_of("a.b"), "event_routing_rpc: The primary endpoint has not been initialized yet");
  const auto transport = plx::event_routing::rpc::RpcModuleInterface().Acquire();
  ASSERT_TRUE(transport);
  // The module's sender now answers: without a primary endpoint it has no endpoint to send from.
  EXPECT_EQ(failure_of("a.b"), "plx::event_routing::rpc::GenericEventSender: rpcEndpoint is NULL.");
}

}  // namespace
