// Once the transport module is closed, every server routine answers as closed: no new context, 641 with
// empty outputs for messages, closing only forgets the handle, and calls without context change nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/windows.h"
#include "routing/rpc/impl/server/server_routines.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "routing/rpc/impl/calls/handshake_calls.h"
#include "routing/rpc/wire/call_guards.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
using namespace plx::event_routing::rpc::testing;
namespace impl = plx::event_routing::rpc::impl;

// A client and a server endpoint of this process are connected first, and only then is the
// module's running flag cleared, so the refusals that follow come from the flag and not from a
// missing connection. The messages go through context handles that were good a moment before, then
// a plain binding is used to probe the endpoint. The server's count of connections is read before
// and after, to show that closed routines leave it as it was. On the way down the registrations go
// before the machine they were made on.
class ClosedModule : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    impl::GetModule().ReleaseRegistrations();
    machine_test::TearDown();
  }
};

TEST_F(ClosedModule, EveryRoutineRefusesOnceTheModuleIsClosed) {
  EventRecorder events("*");
  auto client = StartEndpoint(L"client a", TrustAll());
  auto server = StartEndpoint(L"server b", TrustAll());
  ASSERT_TRUE(client && server);
  server->AddAcceptedEventMask("*");
  server->AddAcceptedRequestOrDriftonMask("*");
  auto contexts = client->GetOrCreateCallContext(server->GetFullDescription());
  ASSERT_NE(contexts, nullptr);
  // Taken while the module still runs, because the same 3 must be found again after the client has
  // dropped its handles.
  const int connections = server->GetServerSecureContextManager()->CountOf(client->GetFullDescription().string_binding);
  ASSERT_EQ(connections, 3);
  // Discards what connecting announced, so that the last Take sees just the events of the closed
  // phase.
  events.Take();

  EXPECT_TRUE(impl::ClearModuleRunning());
  EXPECT_FALSE(impl::ClearModuleRunning()) << "nothing sets it again";

  EXPECT_EQ(server->CreateCallContext1(client->GetFullDescription()), nullptr) << "no call-back is taken either";
  EXPECT_EQ(CallEventRoutingSafe([&] {
              return wire::CallSendEventV1(contexts->V1(), {"app.x", "", nullptr, 0, nullptr, 0});
            }),
            impl::k_status_closed);
  char* out_type = nullptr;
  unsigned char* out_bytes = nullptr;
  // Both counts start at 7, so a 0 afterwards proves that the refused call wrote them.
  std::uint32_t out_count = 7;
  char* error_type = nullptr;
  unsigned char* error_bytes = nullptr;
  std::uint32_t error_count = 7;
  EXPECT_EQ(CallEventRoutingSafe([&] {
              return wire::CallSendRequestV1(contexts->V1(), {"app.r", "", nullptr, 0, &out_type, &out_bytes,
                                                              &out_count, &error_type, &error_bytes, &error_count,
                                                              nullptr, 0});
            }),
            impl::k_status_closed);
  EXPECT_STREQ(out_type, "");
  EXPECT_EQ(out_bytes, nullptr);
  EXPECT_EQ(out_count, 0u);
  EXPECT_STREQ(error_type, "");
  EXPECT_EQ(error_count, 0u);
  // Even a refused request hands its type names back as allocated empty strings, which the caller
  // frees.
  std::free(out_type);
  std::free(error_type);
  EXPECT_EQ(wire::GuardedAskForResending(contexts->V1(), "app.*", client->GetFullDescription().connection_string, 0),
            impl::k_status_closed);

  handle_t binding = nullptr;
  std::wstring text = server->GetId();
  ASSERT_EQ(RpcBindingFromStringBindingW(text.data(), &binding), RPC_S_OK);
  // The endpoint still answers a probe, while the module no longer counts its name as served.
  EXPECT_TRUE(impl::GuardedProbeEndpoint(binding));
  EXPECT_FALSE(impl::GetModule().IsServedName(server->GetName()));
  RpcBindingFree(&binding);

  // Closing forgets the handles without releasing the connection or announcing anything.
  contexts.reset();
  client->DropCallContext(server->GetId());
  EXPECT_EQ(server->GetServerSecureContextManager()->CountOf(client->GetFullDescription().string_binding), 3);
  // A path of app.x here would mean that the event refused above was delivered after all.
  for (const auto& e : events.Take()) {
    EXPECT_NE(e.path, "app.x");
    EXPECT_NE(e.path, impl::k_disconnected_event);
  }
}

}  // namespace
