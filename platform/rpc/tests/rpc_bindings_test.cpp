// Bindings of the local RPC runtime as clients of the suite's services make them: the narrow string forms,
// the recorded authentication information, and partial bindings that find their endpoint in the endpoint
// mapper by the interface of their first call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/rpc/rpc.h"
#include "platform/rpc/tests/rpc_test_interface.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::rpc_try_except;

struct narrow_case {
  const char* object;
  const char* protseq;
  const char* endpoint;
  RPC_STATUS compose_status;
  const char* text;
  RPC_STATUS bind_status;
};

TEST(RpcNarrowBindings, ComposeAndBindAsATable) {
  const narrow_case cases[] = {
      {nullptr, "ncalrpc", nullptr, RPC_S_OK, "ncalrpc:", RPC_S_OK},
      {nullptr, "ncalrpc", "svc ep", RPC_S_OK, "ncalrpc:[svc ep]", RPC_S_OK},
      {"3f1c0a51-8d2e-4b7a-9e01-5a6b7c8d9eaf", "ncalrpc", "ep", RPC_S_OK,
       "3f1c0a51-8d2e-4b7a-9e01-5a6b7c8d9eaf@ncalrpc:[ep]", RPC_S_OK},
      {nullptr, "ncacn_np", "x", RPC_S_OK, "ncacn_np:[x]", RPC_S_PROTSEQ_NOT_SUPPORTED},
      {"zz", "ncalrpc", "ep", RPC_S_INVALID_STRING_UUID, nullptr, RPC_S_OK},
      {nullptr, "ncalrpc", "bad]name", RPC_S_INVALID_ENDPOINT_FORMAT, nullptr, RPC_S_OK},
  };
  for (const narrow_case& c : cases) {
    RPC_CSTR text = nullptr;
    auto narrow = [](const char* s) { return reinterpret_cast<RPC_CSTR>(const_cast<char*>(s)); };
    ASSERT_EQ(RpcStringBindingComposeA(narrow(c.object), narrow(c.protseq), nullptr, narrow(c.endpoint), nullptr,
                                       &text),
              c.compose_status)
        << (c.endpoint ? c.endpoint : "-");
    if (!c.text) {
      EXPECT_EQ(text, nullptr);
      continue;
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(text), c.text);
    RPC_BINDING_HANDLE binding = nullptr;
    EXPECT_EQ(RpcBindingFromStringBindingA(text, &binding), c.bind_status) << c.text;
    EXPECT_EQ(RpcStringFreeA(&text), RPC_S_OK);
    EXPECT_EQ(text, nullptr);
    if (binding) {
      EXPECT_EQ(RpcBindingFree(&binding), RPC_S_OK);
    }
  }
  RPC_BINDING_HANDLE binding = nullptr;
  EXPECT_EQ(RpcBindingFromStringBindingA(nullptr, &binding), RPC_S_INVALID_STRING_BINDING);
}

struct auth_case {
  unsigned long level;
  unsigned long service;
  unsigned long authz;
  RPC_SECURITY_QOS qos;
  bool with_qos;
  RPC_STATUS status;
};

TEST(RpcNarrowBindings, AuthenticationInformationIsCheckedAndTaken) {
  const RPC_SECURITY_QOS identify{RPC_C_SECURITY_QOS_VERSION, RPC_C_QOS_CAPABILITIES_DEFAULT,
                                  RPC_C_QOS_IDENTITY_DYNAMIC, RPC_C_IMP_LEVEL_IDENTIFY};
  const auth_case cases[] = {
      {RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_NONE, identify, true, RPC_S_OK},
      {RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NAME, identify, false, RPC_S_OK},
      {7, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_NONE, identify, true, RPC_S_UNKNOWN_AUTHN_LEVEL},
      {RPC_C_AUTHN_LEVEL_DEFAULT, 9, RPC_C_AUTHZ_NONE, identify, true, RPC_S_UNKNOWN_AUTHN_SERVICE},
      {RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_AUTHN_DEFAULT, 2, identify, true, RPC_S_UNKNOWN_AUTHZ_SERVICE},
      {RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_NONE, {2, 0, 1, 2}, true, RPC_S_INVALID_ARG},
      {RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_NONE, {1, 0, 1, 5}, true, RPC_S_INVALID_ARG},
  };
  RPC_BINDING_HANDLE binding = nullptr;
  ASSERT_EQ(RpcBindingFromStringBindingA(reinterpret_cast<RPC_CSTR>(const_cast<char*>("ncalrpc:")), &binding),
            RPC_S_OK);
  for (const auth_case& c : cases) {
    RPC_SECURITY_QOS qos = c.qos;
    EXPECT_EQ(RpcBindingSetAuthInfoExA(binding, nullptr, c.level, c.service, nullptr, c.authz,
                                       c.with_qos ? &qos : nullptr),
              c.status)
        << c.level << " " << c.service << " " << c.authz;
  }
  int identity = 0;
  EXPECT_EQ(RpcBindingSetAuthInfoExA(binding, nullptr, 0, RPC_C_AUTHN_DEFAULT, &identity, 0, nullptr),
            RPC_S_INVALID_ARG);
  EXPECT_EQ(RpcBindingSetAuthInfoExA(nullptr, nullptr, 0, RPC_C_AUTHN_DEFAULT, nullptr, 0, nullptr),
            RPC_S_INVALID_BINDING);
  RpcBindingFree(&binding);
}

std::uint32_t echo_length(handle_t, const wchar_t* text, const unsigned char*, std::uint32_t) {
  return static_cast<std::uint32_t>(std::wcslen(text ? text : L""));
}

rpc_test::manager g_manager{&echo_length};

class RpcPartialBinding : public plx::testing::machine_test {};

TEST_F(RpcPartialBinding, TheFirstCallFindsTheEndpointByItsInterfaceAndKeepsIt) {
  RPC_BINDING_HANDLE binding = nullptr;
  ASSERT_EQ(RpcBindingFromStringBindingA(reinterpret_cast<RPC_CSTR>(const_cast<char*>("ncalrpc:")), &binding),
            RPC_S_OK);
  EXPECT_EQ(rpc_try_except([&] { rpc_test::client::echo(binding, L"abc", {}); }), EPT_S_NOT_REGISTERED)
      << "nothing registered yet";

  const std::wstring endpoint = L"svc partial";
  ASSERT_EQ(RpcServerUseProtseqEpW(const_cast<wchar_t*>(L"ncalrpc"), 10, const_cast<wchar_t*>(endpoint.c_str()),
                                   nullptr),
            RPC_S_OK);
  ASSERT_EQ(RpcServerRegisterIf2(&rpc_test::server::test_interface, nullptr, &g_manager, RPC_IF_AUTOLISTEN, 1234,
                                 0xFFFFFFFF, nullptr),
            RPC_S_OK);
  RPC_BINDING_VECTOR published{1, {rpc_test::client::bind(endpoint)}};
  ASSERT_EQ(RpcEpRegisterW(&rpc_test::server::test_interface, &published, nullptr, nullptr), RPC_S_OK);

  // A newer minor version than the one registered finds nothing; the other interface of the server neither.
  RPC_CLIENT_INTERFACE newer = rpc_test::client::test_interface;
  newer.InterfaceId.SyntaxVersion.MinorVersion = 1;
  std::vector<std::uint8_t> reply;
  EXPECT_EQ(rpc_try_except([&] {
              plx::platform::rpc::call(binding, &newer, 0, rpc_test::client::echo_arguments(L"x", {}), reply);
            }),
            EPT_S_NOT_REGISTERED);
  EXPECT_EQ(rpc_try_except([&] {
              plx::platform::rpc::call(binding, &rpc_test::client::other_interface, 0,
                                       rpc_test::client::echo_arguments(L"x", {}), reply);
            }),
            EPT_S_NOT_REGISTERED);

  rpc_test::client::echo_result result;
  EXPECT_EQ(rpc_try_except([&] { result = rpc_test::client::echo(binding, L"abcd", {1, 0, 2}); }), 0u);
  EXPECT_EQ(result.value, 4u);
  EXPECT_EQ(result.text, L"abcd");
  RPC_WSTR text = nullptr;
  ASSERT_EQ(RpcBindingToStringBindingW(binding, &text), RPC_S_OK);
  EXPECT_STREQ(text, L"ncalrpc:[svc partial]") << "the binding is full from its first call on";
  RpcStringFreeW(&text);

  RpcEpUnregister(&rpc_test::server::test_interface, &published, nullptr);
  EXPECT_EQ(rpc_try_except([&] { result = rpc_test::client::echo(binding, L"ab", {}); }), 0u)
      << "a full binding no longer asks the mapper";
  EXPECT_EQ(result.value, 2u);
  RpcBindingFree(&published.BindingH[0]);
  RpcBindingFree(&binding);
  RpcServerUnregisterIfEx(&rpc_test::server::test_interface, nullptr, 1);
}

}  // namespace
