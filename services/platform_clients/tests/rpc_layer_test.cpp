// The shared layer of the service-platform clients: exception texts through the line filters, the stub
// guard, out buffers and the binding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/processes/structured_exceptions.h"
#include "services/platform_clients/pxp_exceptions.h"
#include "services/platform_clients/rpc_binding.h"
#include "services/platform_clients/server_control_client.h"
#include "tests/support/machine_fixture.h"

namespace {

using pxp::rpc::RpcCallFailed;
using pxp::rpc::RpcClientBindingFailed;

template <class E>
std::string thrown_text(const char* operation, std::int32_t status) {
  try {
    pxp::rpc::throwWithStatus<E>(operation, status);
  } catch (const E& failure) {
    return failure.what();
  }
  return "not thrown";
}

TEST(ServicePlatformExceptions, TheStatusLinesReadAsTheClientsWriteThem) {
  EXPECT_EQ(thrown_text<RpcCallFailed>("  Kernvit_Stop failed (", 1722),
            "  Rpc call failed\n    Kernvit_Stop failed (1722)\n");
  EXPECT_EQ(thrown_text<RpcCallFailed>(" Kernvit_State failed (", static_cast<std::int32_t>(0x80070005)),
            "  Rpc call failed\n   Kernvit_State failed (-2147024891)\n")
      << "a status with the high bit set is negative";
  EXPECT_EQ(thrown_text<RpcClientBindingFailed>(" RpcBindingFromStringBinding failed (", 1703),
            "  Failed to create RPC client binding\n   RpcBindingFromStringBinding failed (1703)\n");
}

TEST(ServicePlatformExceptions, EveryLineIsIndentedAndACopyGoesOnWhereTheOriginalStood) {
  RpcCallFailed failure;
  failure << "a\n\nb=" << true << false << std::int32_t{-7};
  EXPECT_STREQ(failure.what(), "  Rpc call failed\n  a\n  \n  b=10-7") << "an empty line gets its spaces too";
  RpcCallFailed copy = failure;
  copy << "\nc";
  failure << "d";
  EXPECT_STREQ(copy.what(), "  Rpc call failed\n  a\n  \n  b=10-7\n  c");
  EXPECT_STREQ(failure.what(), "  Rpc call failed\n  a\n  \n  b=10-7d") << "copies share nothing";
  const std::exception& base = copy;
  EXPECT_STREQ(base.what(), copy.what());
}

TEST(ServicePlatformExceptions, TheWarningFilterStartsClearAndDropsEmptyLines) {
  std::string text;
  pxp::filtered_text_stream<pxp::AddSpacesAfterLF<4, 1>> stream(text);
  stream << "one\n\n\ntwo\nthree" << std::flush;
  EXPECT_EQ(text, "one\n    two\n    three");
  EXPECT_EQ(pxp::rpc::InvalidServerStatusWarning(-5), "Server control interface reported invalid server status (-5)");
}

TEST(ServicePlatformGuard, RaisedCodesComeBackInPlaceOfTheResult) {
  struct guard_case {
    const char* name;
    std::int32_t (*stub)();
    std::int32_t expected;
  };
  const guard_case cases[] = {
      {"result", [] { return std::int32_t{5}; }, 5},
      {"success", [] { return std::int32_t{0}; }, 0},
      {"rpc status", []() -> std::int32_t { RpcRaiseException(RPC_S_SERVER_UNAVAILABLE); }, 1722},
      {"access violation",
       []() -> std::int32_t {
         RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
         return 0;
       },
       static_cast<std::int32_t>(EXCEPTION_ACCESS_VIOLATION)},
  };
  for (const guard_case& c : cases) EXPECT_EQ(pxp::rpc::callRpcGuarded(c.stub), c.expected) << c.name;
  bool ran = false;
  EXPECT_EQ(pxp::rpc::callRpcGuarded([&] { ran = true; }), 0) << "a stub without a result";
  EXPECT_TRUE(ran);
  EXPECT_EQ(pxp::rpc::callRpcGuarded([] { RpcRaiseException(RPC_S_CALL_CANCELLED); }), 1818);
}

unsigned char* out_buffer(const std::string& bytes) {
  auto* buffer = static_cast<unsigned char*>(MIDL_user_allocate(bytes.size() + 1));
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = 'X';  // past the count: never read
  return buffer;
}

TEST(ServicePlatformOutBuffers, ExactlyTheCountIsCopiedWithItsNuls) {
  EXPECT_EQ(pxp::rpc::client::takeOutBuffer(out_buffer(""), 0), "");
  EXPECT_EQ(pxp::rpc::client::takeOutBuffer(nullptr, 0), "");
  const std::string with_nuls("a\0b\0", 4);
  EXPECT_EQ(pxp::rpc::client::takeOutBuffer(out_buffer(with_nuls), 4), with_nuls);
  pxp::rpc::client::delete_rpc_buffer(nullptr);
}

class ServicePlatformBinding : public plx::testing::machine_test {};

TEST_F(ServicePlatformBinding, ALocalBindingIsMadeWithoutACallAndOtherSequencesFail) {
  RPC_BINDING_HANDLE binding = pxp::rpc::createRpcBinding("ncalrpc");
  ASSERT_NE(binding, nullptr);
  RpcBindingFree(&binding);
  struct failing {
    const char* sequence;
    const char* text;
  };
  const failing cases[] = {
      {"ncacn_np", "  Failed to create RPC client binding\n   RpcBindingFromStringBinding failed (1703)\n"},
      {"bad:seq", "  Failed to create RPC client binding\n   RpcStringBindingCompose failed (1704)\n"},
  };
  for (const failing& c : cases) {
    try {
      pxp::rpc::createRpcBinding(c.sequence);
      ADD_FAILURE() << c.sequence;
    } catch (const RpcClientBindingFailed& failure) {
      EXPECT_STREQ(failure.what(), c.text);
    }
  }
}

}  // namespace
