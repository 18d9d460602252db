// The wire contract over the machine's runtime: every procedure of the five interfaces reaches its entry
// point with its arguments and brings its results back through the stubs; handles are strict; the guards
// turn runtime exceptions into their failure values and rpc_call_failed; orphaned handles are run down.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/errors.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"
#include "platform/objects/objects.h"
#include "platform/machine/time/time.h"
#include "routing/module/routing_parameter_bytes.h"
#include "routing/rpc/data/sender_info.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/impl/calls/handshake_calls.h"
#include "routing/rpc/impl/server/routines_in_flight.h"
#include "routing/rpc/wire/string_binding.h"
#include "routing/rpc/wire/call_guards.h"
#include "routing/rpc/wire/interfaces.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::event_routing::rpc;
using namespace plx::event_routing::rpc::wire;
using plx::event_routing::rpc::impl::GuardedCallConfirmSecureContext;
using plx::event_routing::rpc::impl::GuardedCloseSecureContext;
using plx::event_routing::rpc::impl::GuardedConnectBack;
using plx::event_routing::rpc::impl::GuardedCreateSecureContext;
using plx::event_routing::rpc::impl::GuardedProbeEndpoint;

int g_context_value = 0;
std::mutex g_lock;
std::string g_last;  // what the last entry point saw
std::atomic<int> g_rundowns{0};
plx::event_routing::routing_parameters g_received;  // what the event entry point made of the parameters
bool g_impersonated = false;

void record(const std::string& text) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_last = text;
}

// While `g_hold` is set, the handshake's entry points signal `reached` and answer only once `release` is set
// (a peer that does not answer), then signal `left`. The events live as long as the process.
std::atomic<bool> g_hold{false};
struct held_handshake {
  HANDLE reached = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE left = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};
held_handshake& held() {
  static held_handshake* events = new held_handshake;
  return *events;
}

void hold_if_asked() {
  if (!g_hold.exchange(false)) return;
  SetEvent(held().reached);
  WaitForSingleObject(held().release, INFINITE);
  SetEvent(held().left);
}

std::string last() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_last;
}

char* copy(const char* text) {
  if (!text) return nullptr;
  char* out = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(out, text);
  return out;
}

unsigned char* copy(const unsigned char* bytes, std::uint32_t count) {
  if (!bytes) return nullptr;
  auto* out = static_cast<unsigned char*>(std::malloc(count ? count : 1));
  if (count) std::memcpy(out, bytes, count);
  return out;
}

CommonEpv common() {
  CommonEpv c;
  c.CreateSecureContext = [](handle_t, const wchar_t* connection, std::int32_t cookie) -> void* {
    hold_if_asked();
    record("create " + std::to_string(cookie));
    return connection && *connection ? &g_context_value : nullptr;
  };
  c.CloseSecureContext = [](void** context) {
    hold_if_asked();
    record(*context == &g_context_value ? "close" : "close unknown");
    *context = nullptr;
  };
  return c;
}

EventRoutingRpcV1_epv g_v1 = [] {
  EventRoutingRpcV1_epv e;
  e.common = common();
  e.CallConfirmSecureContext = [](handle_t, std::int32_t cookie) {
    hold_if_asked();
    record("confirm " + std::to_string(cookie));
  };
  e.CallSendEvent = [](void*, const char* path, const char* type, const unsigned char*, std::uint32_t count,
                       const unsigned char* parameters, std::uint32_t parameter_count) -> std::int32_t {
    if (parameter_count > 2) {
      auto received = ParseRoutingParametersFromVector({parameters, parameters + parameter_count});
      std::shared_ptr<plx::tasklib::keep_registered> cookie;
      AddSenderProcessInfo(received, cookie);
      {
        const ImpersonateSender as_sender(received);
        HANDLE token = nullptr;
        g_impersonated = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
        if (token) CloseHandle(token);
      }
      std::lock_guard<std::mutex> guard(g_lock);
      g_received = received;
    }
    record(std::string("event ") + path + " " + type + " " + std::to_string(count) + " " +
           std::to_string(parameter_count));
    return 0;
  };
  e.CallSendRequest = [](void*, const char* path, const char* type, const unsigned char* bytes, std::uint32_t count,
                         char** out_type, unsigned char** out_bytes, std::uint32_t* out_count, char** error_type,
                         unsigned char** error_bytes, std::uint32_t* error_count, const unsigned char*,
                         std::uint32_t) -> std::int32_t {
    record(std::string("request ") + path);
    *out_type = copy(type);
    *out_bytes = copy(bytes, count);
    *out_count = count;
    *error_type = copy("");
    *error_bytes = nullptr;
    *error_count = 0;
    return 1;
  };
  e.AskForResending = [](void*, const char* mask, const wchar_t*, std::int32_t kind, std::int32_t session) {
    record(std::string("ask ") + mask);
    return kind * 100 + session;
  };
  return e;
}();

DriftonRoutingRpcV3_epv g_v3 = [] {
  DriftonRoutingRpcV3_epv e;
  e.common = common();
  e.CallSendDrifton = [](void*, const drifton_arguments& a) -> std::int32_t {
    record(std::string("drifton ") + a.path + " " + (a.out_type ? a.out_type : "-"));
    *a.new_out_type = copy(a.out_type);
    *a.new_out_bytes = copy(a.out_bytes, a.out_count);
    *a.new_out_count = a.out_count;
    *a.new_error_type = nullptr;
    *a.new_error_bytes = nullptr;
    *a.new_error_count = 0;
    return 0;
  };
  return e;
}();

void complete(PRPC_ASYNC_STATE state, std::int32_t status) { RpcAsyncCompleteCall(state, &status); }

void empty_outputs(char** type, unsigned char** bytes, std::uint32_t* count) {
  *type = copy("");
  *bytes = nullptr;
  *count = 0;
}

EventRoutingRpcV5_epv g_v5 = [] {
  EventRoutingRpcV5_epv e;
  e.common = common();
  e.CallSendEvent = [](PRPC_ASYNC_STATE s, void*, const event_arguments& a) {
    record(std::string("async event ") + a.path);
    complete(s, static_cast<std::int32_t>(a.count));
  };
  e.CallSendRequest = [](PRPC_ASYNC_STATE s, void*, const request_arguments& a) {
    record(std::string("async request ") + a.path);
    *a.out_type = copy("string");
    *a.out_bytes = copy(reinterpret_cast<const unsigned char*>("ok"), 2);
    *a.out_count = 2;
    empty_outputs(a.error_type, a.error_bytes, a.error_count);
    complete(s, 0);
  };
  e.CallSendDrifton = [](PRPC_ASYNC_STATE s, void*, const drifton_arguments& a) {
    record(std::string("async drifton ") + a.path);
    empty_outputs(a.new_out_type, a.new_out_bytes, a.new_out_count);
    empty_outputs(a.new_error_type, a.new_error_bytes, a.new_error_count);
    complete(s, 0);
  };
  e.SendRequestNoContext = [](PRPC_ASYNC_STATE s, handle_t, const request_arguments& a) {
    empty_outputs(a.out_type, a.out_bytes, a.out_count);
    empty_outputs(a.error_type, a.error_bytes, a.error_count);
    complete(s, static_cast<std::int32_t>(0x80004001));
  };
  e.SendDriftonNoContext = [](PRPC_ASYNC_STATE s, handle_t, const drifton_arguments& a) {
    empty_outputs(a.new_out_type, a.new_out_bytes, a.new_out_count);
    empty_outputs(a.new_error_type, a.new_error_bytes, a.new_error_count);
    complete(s, static_cast<std::int32_t>(0x80004001));
  };
  return e;
}();

EventRoutingRpcControl_epv g_control = [] {
  EventRoutingRpcControl_epv e;
  e.ConnectBack = [](handle_t, const wchar_t* connection) {
    hold_if_asked();
    record("connect back " + std::to_string(std::wstring(connection).size()));
  };
  e.ProbeEndpoint = [](handle_t binding) {
    hold_if_asked();
    const full_endpoint_descr described = DescribeCallBinding(binding);
    record("probe " + std::string(described.endpoint_name.begin(), described.endpoint_name.end()));
  };
  return e;
}();

AdHocEventRpc_epv g_ad_hoc = [] {
  AdHocEventRpc_epv e;
  e.SendAdHocEvent = [](PRPC_ASYNC_STATE s, handle_t, const event_arguments& a) {
    record(std::string("ad hoc ") + a.path);
    complete(s, 0);
  };
  return e;
}();

class WireContract : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_EQ(RpcServerUseProtseqEpW(const_cast<wchar_t*>(L"ncalrpc"), 10, const_cast<wchar_t*>(L"wire test"),
                                     nullptr),
              RPC_S_OK);
    const std::pair<RPC_SERVER_INTERFACE*, void*> interfaces[] = {{&EventRoutingRpcV1_server, &g_v1},
                                                                  {&DriftonRoutingRpcV3_server, &g_v3},
                                                                  {&EventRoutingRpcV5_server, &g_v5},
                                                                  {&EventRoutingRpcControl_server, &g_control},
                                                                  {&AdHocEventRpc_server, &g_ad_hoc}};
    for (const auto& [spec, epv] : interfaces) {
      ASSERT_EQ(RpcServerRegisterIf2(spec, nullptr, epv, RPC_IF_AUTOLISTEN, 1234, 0xFFFFFFFF, nullptr), RPC_S_OK);
    }
    SetSecureContextRundown([](void*) { ++g_rundowns; });
    std::wstring text = ComposeStringBinding(L"wire test", GUID{});
    ASSERT_EQ(RpcBindingFromStringBindingW(text.data(), &binding_), RPC_S_OK);
  }

  void TearDown() override {
    RpcBindingFree(&binding_);
    for (RPC_SERVER_INTERFACE* spec : {&EventRoutingRpcV1_server, &DriftonRoutingRpcV3_server,
                                       &EventRoutingRpcV5_server, &EventRoutingRpcControl_server, &AdHocEventRpc_server}) {
      RpcServerUnregisterIfEx(spec, nullptr, 1);
    }
    machine_test::TearDown();
  }

  // Completes an asynchronous call once its event is set; the call's status.
  static DWORD finish(RPC_ASYNC_STATE& state) {
    WaitForSingleObject(state.u.hEvent, INFINITE);
    DWORD reply = 0;
    const RPC_STATUS status = RpcAsyncCompleteCall(&state, &reply);
    CloseHandle(state.u.hEvent);
    return status == RPC_S_OK ? reply : static_cast<DWORD>(status);
  }

  static void start(RPC_ASYNC_STATE& state) {
    ASSERT_EQ(RpcAsyncInitializeHandle(&state, sizeof(state)), RPC_S_OK);
    state.NotificationType = RpcNotificationTypeEvent;
    state.u.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }

  handle_t binding_ = nullptr;
};

TEST_F(WireContract, EveryProcedureReachesItsEntryPointAndBringsItsResultsBack) {
  SecureContextHandle v1 = GuardedCreateSecureContext(EventRoutingRpcV1_client, binding_, L"ncalrpc:[client]", 7);
  ASSERT_NE(v1, nullptr) << GetLastError();
  EXPECT_EQ(last(), "create 7");
  EXPECT_EQ(GuardedCreateSecureContext(EventRoutingRpcV1_client, binding_, L"", 8), nullptr) << "refused: no handle";
  EXPECT_TRUE(GuardedCallConfirmSecureContext(binding_, 9));
  EXPECT_EQ(last(), "confirm 9");

  const unsigned char data[] = {1, 2, 3};
  const unsigned char parameters[] = {9, 9};
  EXPECT_EQ(CallEventRoutingSafe([&] { return CallSendEventV1(v1, {"app.x", "uint8", data, 3, parameters, 2}); }), 0);
  EXPECT_EQ(last(), "event app.x uint8 3 2");

  char* out_type = nullptr;
  unsigned char* out_bytes = nullptr;
  std::uint32_t out_count = 0;
  char* error_type = nullptr;
  unsigned char* error_bytes = nullptr;
  std::uint32_t error_count = 5;
  const request_arguments request{"app.r", "bytes", data, 3, &out_type, &out_bytes, &out_count,
                                  &error_type, &error_bytes, &error_count, nullptr, 0};
  EXPECT_EQ(CallEventRoutingSafe([&] { return CallSendRequestV1(v1, request); }), 1);
  EXPECT_STREQ(out_type, "bytes");
  ASSERT_EQ(out_count, 3u);
  EXPECT_EQ(std::memcmp(out_bytes, data, 3), 0);
  EXPECT_STREQ(error_type, "");
  EXPECT_EQ(error_bytes, nullptr);
  EXPECT_EQ(error_count, 0u);
  std::free(out_type);
  std::free(out_bytes);
  std::free(error_type);
  EXPECT_EQ(GuardedAskForResending(v1, "app.*", L"ncalrpc:[client]", 3), 3) << "the guard sends kind 0";

  SecureContextHandle v3 = GuardedCreateSecureContext(DriftonRoutingRpcV3_client, binding_, L"c", 1);
  ASSERT_NE(v3, nullptr);
  const drifton_arguments drifton{"app.d", "string", data, 1, "json", data, 2, &out_type, &out_bytes, &out_count,
                                  nullptr, nullptr, 0, &error_type, &error_bytes, &error_count, nullptr, 0};
  EXPECT_EQ(CallEventRoutingSafe([&] { return CallSendDriftonV3(v3, drifton); }), 0);
  EXPECT_EQ(last(), "drifton app.d json");
  EXPECT_STREQ(out_type, "json");
  EXPECT_EQ(out_count, 2u);
  EXPECT_EQ(error_type, nullptr);
  std::free(out_type);
  std::free(out_bytes);

  SecureContextHandle v5 = GuardedCreateSecureContext(EventRoutingRpcV5_client, binding_, L"c", 2);
  ASSERT_NE(v5, nullptr);
  RPC_ASYNC_STATE state;
  start(state);
  CallEventRoutingSafe([&] {
    CallSendEventV5(&state, v5, {"app.e5", "", nullptr, 0, nullptr, 0});
    return 0;
  });
  EXPECT_EQ(finish(state), 0u);
  EXPECT_EQ(last(), "async event app.e5");
  start(state);
  CallEventRoutingSafe([&] {
    CallSendRequestV5(&state, v5, request);
    return 0;
  });
  EXPECT_EQ(finish(state), 0u);
  EXPECT_STREQ(out_type, "string");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out_bytes), out_count), "ok");
  std::free(out_type);
  std::free(out_bytes);
  std::free(error_type);
  start(state);
  CallEventRoutingSafe([&] {
    SendRequestNoContext(&state, binding_, request);
    return 0;
  });
  EXPECT_EQ(finish(state), 0x80004001u);
  EXPECT_STREQ(out_type, "");
  EXPECT_EQ(out_bytes, nullptr);
  std::free(out_type);
  std::free(error_type);
  start(state);
  CallEventRoutingSafe([&] {
    SendAdHocEvent(&state, binding_, {"event_routing.rpc.endpoint.created", "", nullptr, 0, nullptr, 0});
    return 0;
  });
  EXPECT_EQ(finish(state), 0u);
  EXPECT_EQ(last(), "ad hoc event_routing.rpc.endpoint.created");

  GuardedConnectBack(binding_, L"abc");
  EXPECT_EQ(last(), "connect back 3");
  EXPECT_TRUE(GuardedProbeEndpoint(binding_));
  EXPECT_EQ(last(), "probe wire test") << "the call describes the endpoint it arrived through";

  // Strict handles: a V3 handle closed through V1 fails in the runtime.
  EXPECT_FALSE(GuardedCloseSecureContext(EventRoutingRpcV1_client, &v3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_X_SS_CONTEXT_MISMATCH));
  EXPECT_NE(v3, nullptr);
  for (auto [spec, handle] : {std::pair{&EventRoutingRpcV5_client, &v5}, std::pair{&DriftonRoutingRpcV3_client, &v3},
                              std::pair{&EventRoutingRpcV1_client, &v1}}) {
    EXPECT_TRUE(GuardedCloseSecureContext(*spec, handle));
    EXPECT_EQ(*handle, nullptr);
    EXPECT_EQ(last(), "close");
  }
  EXPECT_EQ(g_rundowns.load(), 0);
}

TEST_F(WireContract, GuardsGiveTheirFailureValuesAndOrphanedHandlesAreRunDown) {
  handle_t nobody = nullptr;
  std::wstring text = ComposeStringBinding(L"nobody here", GUID{});
  ASSERT_EQ(RpcBindingFromStringBindingW(text.data(), &nobody), RPC_S_OK);
  EXPECT_EQ(GuardedCreateSecureContext(EventRoutingRpcV1_client, nobody, L"c", 1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
  EXPECT_FALSE(GuardedCallConfirmSecureContext(nobody, 1));
  EXPECT_FALSE(GuardedProbeEndpoint(nobody));
  SetLastError(0);
  GuardedConnectBack(nobody, L"c");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
  try {
    RPC_ASYNC_STATE state;
    RpcAsyncInitializeHandle(&state, sizeof(state));
    CallEventRoutingSafe([&] {
      ProbeEndpoint(&state, nobody);
      return 0;
    });
    ADD_FAILURE() << "no exception";
  } catch (const rpc_call_failed& e) {
    EXPECT_EQ(e.code(), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_STREQ(e.what(), "Rpc call failed in plx::event_routing::rpc::CallEventRoutingSafe function.");
  }
  RpcBindingFree(&nobody);

  // Handles whose client connection ends are run down: here the binding and both handles go.
  handle_t own = nullptr;
  ASSERT_EQ(RpcBindingFromStringBindingW(ComposeStringBinding(L"wire test", GUID{}).data(), &own), RPC_S_OK);
  SecureContextHandle a = GuardedCreateSecureContext(EventRoutingRpcV1_client, own, L"c", 1);
  SecureContextHandle b = GuardedCreateSecureContext(EventRoutingRpcV5_client, own, L"c", 2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  RpcBindingFree(&own);
  plx::platform::rpc::destroy_context(&a);
  plx::platform::rpc::destroy_context(&b);
  for (int i = 0; i < 60000 && g_rundowns.load() < 2; ++i) Sleep(1);
  EXPECT_EQ(g_rundowns.load(), 2);
}

// A routine waiting in one of the handshake's calls for a peer that does not answer: the close's cancel ends
// the call at once, as a failure with RPC_S_CALL_CANCELLED, and the peer's late answer is dropped.
TEST_F(WireContract, TheCloseEndsARoutineWaitingInAHandshakeCall) {
  SecureContextHandle open = GuardedCreateSecureContext(EventRoutingRpcV1_client, binding_, L"c", 3);
  ASSERT_NE(open, nullptr) << GetLastError();
  const std::pair<const char*, std::function<bool()>> calls[] = {
      {"create",
       [this] {
         SecureContextHandle handle = GuardedCreateSecureContext(EventRoutingRpcV1_client, binding_, L"c", 1);
         return handle != nullptr;
       }},
      {"confirm", [this] { return GuardedCallConfirmSecureContext(binding_, 2); }},
      {"connect back",
       [this] {
         SetLastError(0);
         GuardedConnectBack(binding_, L"c");
         return GetLastError() == 0;
       }},
      {"close", [&open] { return GuardedCloseSecureContext(EventRoutingRpcV1_client, &open); }},
      {"probe", [this] { return GuardedProbeEndpoint(binding_); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    g_hold = true;
    bool succeeded = true;
    DWORD error = 0;
    std::thread routine([&] {
      const plx::event_routing::rpc::impl::RoutineScope scope;
      succeeded = call();
      error = GetLastError();
    });
    EXPECT_EQ(WaitForSingleObject(held().reached, INFINITE), WAIT_OBJECT_0);
    // Returns only once the routine has returned, while the peer still holds the call.
    plx::event_routing::rpc::impl::FinishRoutinesInFlight();
    routine.join();
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(error, static_cast<DWORD>(RPC_S_CALL_CANCELLED));
    SetEvent(held().release);
    EXPECT_EQ(WaitForSingleObject(held().left, INFINITE), WAIT_OBJECT_0);
    // The late answer is dropped: the binding serves the next call as usual.
    EXPECT_TRUE(GuardedProbeEndpoint(binding_)) << GetLastError();
  }
  // A close that did not complete leaves the client's handle as it was (the server has closed its side since).
  ASSERT_NE(open, nullptr);
  plx::platform::rpc::destroy_context(&open);
}

TEST_F(WireContract, AReceivedMessageNamesItsRealSenderAndCarriesAFreshTokenOfIt) {
  SecureContextHandle v1 = GuardedCreateSecureContext(EventRoutingRpcV1_client, binding_, L"c", 1);
  ASSERT_NE(v1, nullptr);
  const plx::event_routing::routing_parameters sent = {{"rpc_sender_process", {1, ""}},
                                                       {"rpc_original_sender_process", {100, ""}},
                                                       {"rpc_impersonation_token", {1234, ""}}};
  const std::vector<std::uint8_t> bytes = plx::event_routing::impl::SerializeRoutingParameters(sent);
  EXPECT_EQ(CallEventRoutingSafe([&] {
              return CallSendEventV1(v1, {"app.x", "", nullptr, 0, bytes.data(), static_cast<std::uint32_t>(bytes.size())});
            }),
            0);
  GuardedCloseSecureContext(EventRoutingRpcV1_client, &v1);
  std::lock_guard<std::mutex> guard(g_lock);
  EXPECT_EQ(g_received.at("rpc_sender_process").numValue, static_cast<std::int64_t>(GetCurrentProcessId()));
  EXPECT_EQ(g_received.at("rpc_original_sender_process").numValue, 100) << "the first sender of a chain stays";
  DWORD session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
  EXPECT_EQ(g_received.at("rpc_sender_session").numValue, session);
  EXPECT_EQ(g_received.at("rpc_original_sender_session").numValue, session);
  ASSERT_EQ(g_received.count("rpc_impersonation_token"), 1u);
  EXPECT_NE(g_received.at("rpc_impersonation_token").numValue, 1234) << "the sender's number is never kept";
  EXPECT_TRUE(g_impersonated);
}

}  // namespace
