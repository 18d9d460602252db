// The byte pointers handed to the runtime and the call time-outs read from routing parameters.
#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "routing/rpc/impl/calls/context_calls.h"

namespace {

using namespace plx::event_routing::rpc;

// Both tests call plain conversions on fixed inputs, without an endpoint or a machine: one
// compares the returned pointers themselves, the other runs a table of parameters against a
// fallback.
TEST(ToBytePtr, EmptyBytesBecomeOneStaticBufferAndMissingOnesAreRefused) {
  const unsigned char some[2] = {1, 2};
  EXPECT_EQ(ToBytePtr(some, 2), some);
  const unsigned char* empty = ToBytePtr(nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(ToBytePtr(nullptr, 0), empty) << "one buffer for every empty form";
  try {
    ToBytePtr(nullptr, 5);
    ADD_FAILURE() << "accepted";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "plx::event_routing::rpc::ToBytePtr: Invalid serialized data");
  }
}

TEST(CallTimeouts, TheLow32BitsAreMillisecondsAndAllOnesIsInfinite) {
  // Not a multiple of 1000, so no row's milliseconds could yield it by chance.
  const plx::threading::duration fallback = 42;
  // One millisecond is 1000 units of the duration: 200 gives 200000, and (1 << 32) + 5 keeps its
  // low 32 bits, 5, hence 5000.
  const struct {
    const char* what;
    plx::event_routing::routing_parameters parameters;
    plx::threading::duration expected;
  } cases[] = {
      {"absent", {}, fallback},
      {"200 ms", {{"rpc_call_timeout_ms", {200, ""}}}, 200000},
      {"zero", {{"rpc_call_timeout_ms", {0, ""}}}, 0},
      {"-1", {{"rpc_call_timeout_ms", {-1, ""}}}, plx::threading::infinite},
      {"0xFFFFFFFF", {{"rpc_call_timeout_ms", {0xFFFFFFFF, ""}}}, plx::threading::infinite},
      {"high bits ignored", {{"rpc_call_timeout_ms", {(std::int64_t{1} << 32) + 5, ""}}}, 5000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(impl::CallTimeoutOf(c.parameters, "rpc_call_timeout_ms", fallback), c.expected) << c.what;
  }
}

}  // namespace
