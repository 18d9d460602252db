// What a client of local RPC learns of its server: a binding that asks mutual authentication with a server
// account reaches only a process running as that account, and a context handle whose connection ended
// reconnects to its endpoint, where a server that does not know it refuses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/tests/rpc_test_interface.h"
#include "platform/security/security.h"
#include "platform/machine/sessions/sessions.h"
#include "tests/support/hard_kill.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/ready_peer.h"
#include "tests/support/session_users.h"

namespace {

using plx::platform::rpc_try_except;

constexpr wchar_t k_bob_sid[] = L"S-1-5-21-3623811015-3361044348-30300820-1003";

class RpcServerIdentity : public plx::testing::machine_test {
 protected:
  // The test runs as LocalSystem; session 1 is Bob's.
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    plx::testing::add_session_user(p, "Bob", "S-1-5-21-3623811015-3361044348-30300820-1003", 1);
    return p;
  }

  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/rpc_peer.exe"), "rpc_peer");
    ready_ = CreateEventW(nullptr, TRUE, FALSE, L"rpc_test_ready");
  }

  void TearDown() override {
    for (HANDLE h : started_) {
      TerminateProcess(h, 0);
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
    CloseHandle(ready_);
    machine_test::TearDown();
  }

  // The peer serving `endpoint`, as LocalSystem (this process's account) or as Bob; waits until it serves.
  HANDLE serve(const std::wstring& endpoint, bool as_bob) {
    HANDLE token = as_bob ? plx::testing::session_user_token(1) : nullptr;
    HANDLE peer = plx::testing::start_ready_peer(
        L"\"C:\\Program Files\\Test\\rpc_peer.exe\" serve \"" + endpoint + L"\" rpc_test_ready", ready_, token);
    if (token) CloseHandle(token);
    if (peer) started_.push_back(peer);
    return peer;
  }

  HANDLE ready_ = nullptr;
  std::vector<HANDLE> started_;
};

// A binding of the endpoint that asks mutual authentication with `sid` (or only records a V3 record when
// `mutual` is false).
handle_t authenticated(const std::wstring& endpoint, const wchar_t* sid, bool mutual) {
  handle_t binding = rpc_test::client::bind(endpoint);
  PSID server = nullptr;
  EXPECT_TRUE(ConvertStringSidToSidW(sid, &server));
  RPC_SECURITY_QOS_V3 qos{};
  qos.Version = RPC_C_SECURITY_QOS_VERSION_3;
  qos.Capabilities = mutual ? RPC_C_QOS_CAPABILITIES_MUTUAL_AUTH : RPC_C_QOS_CAPABILITIES_DEFAULT;
  qos.IdentityTracking = RPC_C_QOS_IDENTITY_STATIC;
  qos.ImpersonationType = RPC_C_IMP_LEVEL_IDENTIFY;
  qos.Sid = server;
  EXPECT_EQ(RpcBindingSetAuthInfoExW(binding, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_AUTHN_WINNT, nullptr,
                                     RPC_C_AUTHZ_NONE, reinterpret_cast<RPC_SECURITY_QOS*>(&qos)),
            RPC_S_OK);
  LocalFree(server);
  return binding;
}

struct identity_case {
  bool server_as_bob;
  const wchar_t* required;
  bool mutual;
  unsigned long status;
};

TEST_F(RpcServerIdentity, AMutuallyAuthenticatedCallReachesOnlyAServerOfTheNamedAccount) {
  const identity_case cases[] = {
      {false, L"S-1-5-18", true, 0},
      {true, L"S-1-5-18", true, RPC_S_SEC_PKG_ERROR},
      {true, k_bob_sid, true, 0},
      {true, L"S-1-5-18", false, 0},  // without the flag the record changes nothing
  };
  int n = 0;
  for (const identity_case& c : cases) {
    SCOPED_TRACE(n);
    const std::wstring endpoint = L"identity " + std::to_wstring(n++);
    HANDLE peer = serve(endpoint, c.server_as_bob);
    ASSERT_TRUE(peer);
    const std::wstring seen = L"rpc_test_seen " + endpoint;
    HANDLE arrived = CreateEventW(nullptr, TRUE, FALSE, seen.c_str());
    handle_t binding = authenticated(endpoint, c.required, c.mutual);
    EXPECT_EQ(rpc_try_except([&] { rpc_test::client::echo(binding, seen, {1}); }), c.status);
    EXPECT_EQ(rpc_try_except([&] { rpc_test::client::echo(binding, L"", {}); }), c.status) << "and again";
    // A plain binding's call on a connection of its own comes after the refused one in the peer's eyes, had
    // the refused one been sent at all.
    handle_t plain = rpc_test::client::bind(endpoint);
    EXPECT_EQ(rpc_try_except([&] { rpc_test::client::echo(plain, L"", {}); }), 0u);
    EXPECT_EQ(WaitForSingleObject(arrived, 0), c.status ? static_cast<DWORD>(WAIT_TIMEOUT) : WAIT_OBJECT_0);
    RpcBindingFree(&plain);
    RpcBindingFree(&binding);
    CloseHandle(arrived);
    ASSERT_TRUE(plx::testing::kill_hard(peer));
  }
}

TEST_F(RpcServerIdentity, MutualAuthenticationNeedsAThirdVersionRecordWithAValidSid) {
  handle_t binding = rpc_test::client::bind(L"records");
  RPC_SECURITY_QOS v1{RPC_C_SECURITY_QOS_VERSION, RPC_C_QOS_CAPABILITIES_MUTUAL_AUTH, RPC_C_QOS_IDENTITY_STATIC,
                      RPC_C_IMP_LEVEL_IDENTIFY};
  EXPECT_EQ(RpcBindingSetAuthInfoExW(binding, nullptr, 0, RPC_C_AUTHN_WINNT, nullptr, 0, &v1), RPC_S_INVALID_ARG);
  RPC_SECURITY_QOS_V3 v3{};
  v3.Version = RPC_C_SECURITY_QOS_VERSION_3;
  v3.Capabilities = RPC_C_QOS_CAPABILITIES_MUTUAL_AUTH;
  EXPECT_EQ(RpcBindingSetAuthInfoExA(binding, nullptr, 0, RPC_C_AUTHN_WINNT, nullptr, 0,
                                     reinterpret_cast<RPC_SECURITY_QOS*>(&v3)),
            RPC_S_INVALID_ARG)
      << "no SID";
  unsigned char junk[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  v3.Sid = junk;
  EXPECT_EQ(RpcBindingSetAuthInfoExW(binding, nullptr, 0, RPC_C_AUTHN_WINNT, nullptr, 0,
                                     reinterpret_cast<RPC_SECURITY_QOS*>(&v3)),
            RPC_S_INVALID_ARG)
      << "not a SID";
  RpcBindingFree(&binding);
}

TEST_F(RpcServerIdentity, AContextHandleOfAnAuthenticatedBindingKeepsTheRequirementWhenItReconnects) {
  HANDLE system_peer = serve(L"kept identity", false);
  ASSERT_TRUE(system_peer);
  handle_t binding = authenticated(L"kept identity", L"S-1-5-18", true);
  plx::platform::rpc::client_context context = nullptr;
  ASSERT_EQ(rpc_try_except([&] { context = rpc_test::client::open_context(binding); }), 0u);
  RpcBindingFree(&binding);
  ASSERT_TRUE(plx::testing::kill_hard(system_peer));
  ASSERT_TRUE(serve(L"kept identity", true));
  EXPECT_EQ(rpc_try_except([&] { rpc_test::client::close_context(&context); }),
            static_cast<unsigned long>(RPC_S_SEC_PKG_ERROR));
  plx::platform::rpc::destroy_context(&context);
}

TEST_F(RpcServerIdentity, AStaleContextHandleIsRefusedByANewServerAndUnavailableWithNone) {
  HANDLE peer = serve(L"restarted", false);
  ASSERT_TRUE(peer);
  handle_t binding = rpc_test::client::bind(L"restarted");
  plx::platform::rpc::client_context context = nullptr;
  ASSERT_EQ(rpc_try_except([&] { context = rpc_test::client::open_context(binding); }), 0u);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(plx::testing::kill_hard(peer));
  EXPECT_EQ(rpc_try_except([&] { rpc_test::client::close_context(&context); }),
            static_cast<unsigned long>(RPC_S_SERVER_UNAVAILABLE))
      << "nobody serves the name";

  peer = serve(L"restarted", false);
  ASSERT_TRUE(peer);
  EXPECT_EQ(rpc_try_except([&] { rpc_test::client::close_context(&context); }),
            static_cast<unsigned long>(RPC_X_SS_CONTEXT_MISMATCH))
      << "the new server does not know the handle";
  // The binding reaches the new server, and a handle it opens there is served.
  plx::platform::rpc::client_context fresh = nullptr;
  ASSERT_EQ(rpc_try_except([&] { fresh = rpc_test::client::open_context(binding); }), 0u);
  EXPECT_EQ(rpc_try_except([&] { rpc_test::client::close_context(&fresh); }), 0u);
  EXPECT_EQ(fresh, nullptr);
  plx::platform::rpc::destroy_context(&context);
  RpcBindingFree(&binding);
}

}  // namespace
