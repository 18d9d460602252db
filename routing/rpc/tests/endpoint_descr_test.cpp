// Endpoint descriptors: the endpoint names and connection strings of each kind, their string bindings, the
// parse of connection strings back into descriptors, and the description of a binding.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/errors.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/wire/string_binding.h"

namespace {

using namespace plx::event_routing::rpc;

// Tables of literal descriptors and texts go through the conversions in both directions: a
// descriptor with a session number becomes names, connection strings and bindings, and a text
// becomes a descriptor again. The way back gives kind 0, so it keeps the endpoint and its object
// but folds the session into the name. The later tests set these texts against the RPC runtime's
// own binding functions and against the canonical form. No endpoint is started, so nothing has to
// listen.
constexpr GUID k_object = {0x12345678, 0x9abc, 0x4def, {0x81, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
constexpr const wchar_t* k_object_text = L"12345678-9abc-4def-8123-456789abcdef";

TEST(EndpointDescr, NamesConnectionStringsAndBindingsOfEachKind) {
  // Kind 0 takes the name as it is, kind 1 appends a colon and the session number, even for
  // session 0, and kind 2 leaves the binding without an endpoint part. An object UUID turns the
  // connection string from a bare name into a prefixed binding.
  const struct {
    endpoint_descr descr;
    std::uint32_t session;
    const wchar_t* name;
    const wchar_t* connection;
    const wchar_t* binding;
  } cases[] = {
      {{L"mervik 12", 0, {}}, 3, L"mervik 12", L"mervik 12", L"ncalrpc:[mervik 12]"},
      {{L"ab", 1, {}}, 0, L"ab:0", L"ab:0", L"ncalrpc:[ab:0]"},
      {{L"ab", 1, {}}, 17, L"ab:17", L"ab:17", L"ncalrpc:[ab:17]"},
      {{L"ab", 2, {}}, 1, L"", L"", L"ncalrpc:"},
      {{L"ab", 1, k_object}, 2, L"ab:2", L"binding_str=12345678-9abc-4def-8123-456789abcdef@ncalrpc:[ab:2]",
       L"12345678-9abc-4def-8123-456789abcdef@ncalrpc:[ab:2]"},
  };
  for (const auto& c : cases) {
    const full_endpoint_descr full(c.descr, c.session);
    EXPECT_EQ(full.kind, c.descr.kind);
    EXPECT_EQ(full.endpoint_name, c.name);
    EXPECT_EQ(full.connection_string, c.connection);
    EXPECT_EQ(full.string_binding, c.binding);
    EXPECT_EQ(full.object_binding, c.binding);
    // The plain binding leaves the object out: in the last row it is ncalrpc:[ab:2], while the
    // object binding carries the UUID.
    EXPECT_EQ(full.plain_binding, ComposeStringBinding(c.name, GUID{}));
  }
}

TEST(EndpointDescr, ConnectionStringsParseBackToKindZero) {
  const endpoint_descr per_session{L"ab", 1, k_object};
  const endpoint_descr back = endpoint_descr::FromConnectionString(per_session.GetConnectionString(4));
  EXPECT_EQ(back.kind, 0);
  EXPECT_EQ(back.name, L"ab:4");
  EXPECT_EQ(std::memcmp(&back.object_uuid, &k_object, sizeof(GUID)), 0);
  EXPECT_EQ(full_endpoint_descr(back, 9).endpoint_name, L"ab:4") << "the session suffix stays in the name";

  // A text without the exact prefix is taken whole as a name; one with the prefix whose rest gives
  // no usable binding yields an empty name.
  const struct {
    const wchar_t* text;
    const wchar_t* name;
  } plain[] = {
      {L"mervik 12", L"mervik 12"},
      {L"binding_st", L"binding_st"},      // fewer than twelve characters
      {L"Binding_str=x:[y]", L"Binding_str=x:[y]"},  // the prefix is case-sensitive
      {L"binding_str=no binding", L""},
      {L"binding_str=ncalrpc:", L""},     // no endpoint
      {L"binding_str=zz@ncalrpc:[a]", L""},  // an object that is no UUID
      {L"binding_str=ncalrpc:[plain]", L"plain"},
  };
  for (const auto& c : plain) {
    const endpoint_descr d = endpoint_descr::FromConnectionString(c.text);
    EXPECT_EQ(d.name, c.name) << c.text;
    EXPECT_EQ(d.kind, 0) << c.text;
    const GUID nil{};
    EXPECT_EQ(std::memcmp(&d.object_uuid, &nil, sizeof(GUID)), 0) << c.text;
  }
}

TEST(EndpointDescr, ComposingFailsWithTheRuntimesStatusAndBindingsDescribeTheirEndpoint) {
  // Cleared so that the code read below can only come from the failing compose.
  SetLastError(0);
  EXPECT_EQ(ComposeStringBinding(L"bad]name", GUID{}), L"");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_INVALID_ENDPOINT_FORMAT));
  EXPECT_EQ(UuidToWstring(k_object), k_object_text);

  RPC_BINDING_HANDLE binding = nullptr;
  std::wstring text = ComposeStringBinding(L"svc", k_object);
  ASSERT_EQ(RpcBindingFromStringBindingW(text.data(), &binding), RPC_S_OK);
  const full_endpoint_descr described = DescribeCallBinding(binding);
  EXPECT_EQ(described.endpoint_name, L"svc");
  EXPECT_EQ(described.object_binding, text);
  RpcBindingFree(&binding);
  const full_endpoint_descr none = DescribeCallBinding(nullptr);  // no call on this thread
  EXPECT_TRUE(none.object_binding.empty());
  EXPECT_TRUE(none.endpoint_name.empty());
}

}  // namespace

namespace {

TEST(EndpointDescr, TextsNamingOneEndpointHaveOneCanonicalForm) {
  // Must outlive the table, whose fourth row keeps just a pointer to its characters.
  const std::wstring with_object = std::wstring(L"binding_str=") + k_object_text + L"@ncalrpc:[ab]";
  const struct {
    const wchar_t* a;
    std::wstring b;
    bool same;
  } cases[] = {
      {L"ab", L"binding_str=ncalrpc:[ab]", true},
      {L"mervik 12", L"binding_str=ncalrpc:[mervik 12]", true},
      {L"ab", with_object, false},
      {with_object.c_str(), with_object, true},
      {L"ab", L"binding_str=ncalrpc:[ac]", false},
      {L"", L"binding_str=", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a, c.a + std::wcslen(c.a)));
    // Compares the two canonical forms with each other, so the test does not fix what that form
    // looks like.
    EXPECT_EQ(CanonicalConnectionString(c.a) == CanonicalConnectionString(c.b), c.same);
  }
}

}  // namespace
