// The secure-context handshake between endpoints of this process: both sides judge the other's process, the
// server keeps one connection per client endpoint and announces it, the connect-back gives the server its
// own contexts to the client, and only the cookies of requests in flight can be confirmed.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "routing/rpc/impl/calls/handshake_calls.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "routing/rpc/wire/call_guards.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing::rpc;
using namespace plx::event_routing::rpc::testing;
using plx::event_routing::rpc::impl::k_connected_event;
using plx::event_routing::rpc::impl::k_disconnected_event;

bool logged(const std::wstring& text) {
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    if (call.wide == text || plx::strings::FromUtf8(call.text.data(), call.text.size()) == text) return true;
  }
  return false;
}

std::wstring pid_text() { return std::to_wstring(GetCurrentProcessId()); }

class SecureContexts : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    impl::GetModule().ReleaseRegistrations();
    machine_test::TearDown();
  }
};

TEST_F(SecureContexts, OneClientEndpointIsOneConnectionAndTheServerConnectsBackOnce) {
  EventRecorder events("event_routing.rpc.endpoint.*");
  auto client = StartEndpoint(L"client a", TrustAll());
  auto server = StartEndpoint(L"server b", TrustAll());
  ASSERT_TRUE(client && server);
  const full_endpoint_descr& a = client->GetFullDescription();
  const full_endpoint_descr& b = server->GetFullDescription();

  auto wrapper = client->GetOrCreateCallContext(b);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_NE(wrapper->V1(), nullptr);
  EXPECT_NE(wrapper->V3(), nullptr);
  EXPECT_NE(wrapper->V5(), nullptr);
  EXPECT_EQ(server->GetServerSecureContextManager()->CountOf(a.string_binding), 3);
  // The server opened its own three contexts to the client inside the first one, and only once.
  EXPECT_TRUE(server->IsConnectedTo(a.connection_string));
  EXPECT_TRUE(client->IsConnectedTo(b.connection_string));
  EXPECT_EQ(client->GetServerSecureContextManager()->CountOf(b.string_binding), 3);
  EXPECT_EQ(client->GetOrCreateCallContext(b), wrapper) << "the cached wrapper";
  EXPECT_EQ(client->OutstandingCookies(), 0u);
  EXPECT_EQ(server->OutstandingCookies(), 0u);

  auto recorded = events.Take();
  const auto connected = Of(recorded, k_connected_event, L"server b");
  ASSERT_EQ(connected.size(), 1u);
  EXPECT_EQ(connected[0].type, "wstring");
  EXPECT_EQ(connected[0].text, a.connection_string);
  EXPECT_EQ(connected[0].parameters.at("target_session").numValue, -3);
  EXPECT_EQ(connected[0].parameters.at("rpc_sender_process").numValue, GetCurrentProcessId());
  EXPECT_EQ(connected[0].parameters.at("rpc_receiver_endpoint_id").textValue, plx::strings::ToUtf8(b.object_binding));
  EXPECT_EQ(Of(recorded, k_connected_event, L"client a").size(), 1u) << "the connect-back";
  EXPECT_TRUE(Of(recorded, k_disconnected_event, L"server b").empty());

  // Closing all three handles ends the connection with one announcement.
  client->DropCallContext(b.object_binding);
  EXPECT_FALSE(client->IsConnectedTo(b.connection_string));
  EXPECT_EQ(server->GetServerSecureContextManager()->CountOf(a.string_binding), 3) << "the wrapper is still held";
  wrapper.reset();
  EXPECT_EQ(server->GetServerSecureContextManager()->CountOf(a.string_binding), 0);
  recorded = events.Take();
  const auto disconnected = Of(recorded, k_disconnected_event, L"server b");
  ASSERT_EQ(disconnected.size(), 1u);
  EXPECT_EQ(disconnected[0].type, "string");
  EXPECT_EQ(disconnected[0].text, a.connection_string);
  EXPECT_TRUE(Of(recorded, k_connected_event, L"server b").empty());
}

TEST_F(SecureContexts, EachContextOfOneClientSharesItsHandleValueAndEachClientHasItsOwn) {
  auto server = StartEndpoint(L"server b", TrustAll());
  auto one = StartEndpoint(L"client one", TrustAll());
  auto two = StartEndpoint(L"client two", TrustAll());
  ASSERT_TRUE(server && one && two);
  const auto manager = server->GetServerSecureContextManager();
  const full_endpoint_descr& first = one->GetFullDescription();
  void* v1 = manager->AcquireContext(first, 7);
  EXPECT_EQ(manager->AcquireContext(first, 8), v1);
  EXPECT_EQ(manager->AcquireContext(first, 9), v1);
  void* other = manager->AcquireContext(two->GetFullDescription(), 7);
  EXPECT_NE(other, v1);
  const auto context = impl::GetModule().FindConnectionContext(v1);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->process_id, 7u) << "the process seen when the connection was made";
  EXPECT_LT(context->serial, impl::GetModule().FindConnectionContext(other)->serial);
  int unknown = 0;
  EXPECT_FALSE(manager->ReleaseContext(&unknown));
  EXPECT_FALSE(manager->ReleaseContext(v1));
  EXPECT_FALSE(manager->ReleaseContext(v1));
  EXPECT_TRUE(manager->ReleaseContext(v1));
  EXPECT_EQ(impl::GetModule().FindConnectionContext(v1), nullptr);
  EXPECT_NE(impl::GetModule().FindConnectionContext(other), nullptr);
  EXPECT_TRUE(manager->ReleaseContext(other));
}

TEST_F(SecureContexts, AServerThatTrustsNobodyIssuesNothing) {
  auto client = StartEndpoint(L"client a", TrustAll());
  auto server = StartEndpoint(L"server b", TrustNone());
  ASSERT_TRUE(client && server);
  EXPECT_EQ(client->GetOrCreateCallContext(server->GetFullDescription()), nullptr);
  EXPECT_TRUE(logged(L"Process " + pid_text() + L" is not trusted."));
  EXPECT_EQ(server->GetServerSecureContextManager()->CountOf(client->GetFullDescription().string_binding), 0);
  EXPECT_EQ(client->OutstandingCookies(), 0u) << "a refused request gives its cookie up";
}

TEST_F(SecureContexts, AClientThatDoesNotTrustTheServerClosesTheHandleItGot) {
  EventRecorder events("event_routing.rpc.endpoint.*");
  auto client = StartEndpoint(L"client a", TrustNone());
  auto server = StartEndpoint(L"server b", TrustAll());
  ASSERT_TRUE(client && server);
  const full_endpoint_descr& b = server->GetFullDescription();
  EXPECT_EQ(client->CreateCallContext1(b), nullptr);
  EXPECT_TRUE(logged(L"plx::event_routing::rpc::impl::RpcEndpoint::CreateCallContext1(" + b.object_binding +
                     L"): Server in not an allowed application."));
  const auto recorded = events.Take();
  EXPECT_EQ(Of(recorded, k_connected_event, L"server b").size(), 1u);
  EXPECT_EQ(Of(recorded, k_disconnected_event, L"server b").size(), 1u);
  EXPECT_FALSE(server->IsConnectedTo(client->GetFullDescription().connection_string))
      << "no connect-back for a refused context";
}

TEST_F(SecureContexts, AServerThatCannotCallTheClientBackGetsItsHandleClosed) {
  auto server = StartEndpoint(L"server b", TrustAll());
  ASSERT_NE(server, nullptr);
  // Known to the module but not listening: the server's call-back reaches nobody.
  auto silent = std::make_shared<impl::RpcEndpoint>(endpoint_descr{L"not listening", endpoint_kind_global, {}}, 0, 0,
                                                    TrustAll());
  const full_endpoint_descr& b = server->GetFullDescription();
  EXPECT_EQ(silent->CreateCallContext5(b), nullptr);
  // An endpoint that its caller's process does not serve is never called back, and gets no context.
  EXPECT_TRUE(logged(L"Client endpoint " + silent->GetFullDescription().string_binding +
                     L" is not served by the calling process " + pid_text() + L"."));
  EXPECT_EQ(server->GetServerSecureContextManager()->CountOf(silent->GetFullDescription().string_binding), 0);
}

TEST_F(SecureContexts, APredicateThatIsMissingOrThrowsTrustsNobody) {
  auto throwing = std::make_shared<impl::RpcEndpoint>(endpoint_descr{L"x", endpoint_kind_global, {}}, 0, 0,
                                                      [](std::uint32_t) -> bool { throw std::runtime_error("no"); });
  auto missing = std::make_shared<impl::RpcEndpoint>(endpoint_descr{L"y", endpoint_kind_global, {}}, 0, 0, nullptr);
  EXPECT_FALSE(throwing->IsProcessTrusted(GetCurrentProcessId()));
  EXPECT_FALSE(missing->IsProcessTrusted(GetCurrentProcessId()));

  auto client = StartEndpoint(L"client a", TrustAll());
  auto server = StartEndpoint(L"server b", [](std::uint32_t) -> bool { throw std::runtime_error("no"); });
  ASSERT_TRUE(client && server);
  EXPECT_EQ(client->CreateCallContext1(server->GetFullDescription()), nullptr);
  EXPECT_TRUE(logged(L"Process " + pid_text() + L" is not trusted."));
}

TEST_F(SecureContexts, OnlyAnOutstandingCookieIsConfirmedAndItsFirstConfirmationWins) {
  auto endpoint = std::make_shared<impl::RpcEndpoint>(endpoint_descr{L"a", endpoint_kind_global, {}}, 0, 0,
                                                      TrustAll());
  endpoint->ConfirmSecureContextImpl(42, 100);
  EXPECT_EQ(endpoint->TakeConfirmedPid(42), 0u) << "a cookie never issued is not recorded";
  EXPECT_EQ(endpoint->OutstandingCookies(), 0u);

  const std::int32_t cookie = endpoint->IssueCookie();
  EXPECT_NE(cookie, 0);
  endpoint->ConfirmSecureContextImpl(cookie, 100);
  endpoint->ConfirmSecureContextImpl(cookie, 200);
  EXPECT_EQ(endpoint->TakeConfirmedPid(cookie), 100u);
  endpoint->ConfirmSecureContextImpl(cookie, 300);
  EXPECT_EQ(endpoint->TakeConfirmedPid(cookie), 0u) << "a taken cookie is no longer outstanding";
  EXPECT_EQ(endpoint->OutstandingCookies(), 0u);

  // Cookies are random: neither a counter nor zero.
  std::set<std::int32_t> issued;
  int consecutive = 0;
  std::int32_t previous = endpoint->IssueCookie();
  for (int i = 0; i < 64; ++i) {
    const std::int32_t next = endpoint->IssueCookie();
    EXPECT_NE(next, 0);
    if (next == previous + 1) ++consecutive;
    issued.insert(next);
    previous = next;
  }
  EXPECT_EQ(issued.size(), 64u);
  EXPECT_LT(consecutive, 64);
}

TEST_F(SecureContexts, GuessedCookiesFromAnotherCallerChangeNoHandshake) {
  auto client = StartEndpoint(L"client a", TrustAll());
  auto server = StartEndpoint(L"server b", TrustAll());
  ASSERT_TRUE(client && server);
  handle_t binding = nullptr;
  std::wstring text = client->GetId();
  ASSERT_EQ(RpcBindingFromStringBindingW(text.data(), &binding), RPC_S_OK);
  for (std::int32_t guess = -50; guess <= 50; ++guess) {
    EXPECT_TRUE(impl::GuardedCallConfirmSecureContext(binding, guess));
  }
  RpcBindingFree(&binding);
  EXPECT_EQ(client->OutstandingCookies(), 0u) << "nothing recorded, the table cannot be filled";
  EXPECT_NE(client->GetOrCreateCallContext(server->GetFullDescription()), nullptr);
}

}  // namespace
