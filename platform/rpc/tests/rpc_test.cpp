// The local RPC runtime: string bindings, endpoints held by live processes and taken over from dead ones,
// calls and their failures, caller identity and impersonation, strict context handles and their rundown,
// the endpoint mapper, asynchronous calls with their bounds and cancels as the documented runtime has them
// (no call time-out, no thread cancel of local calls, unregistration that waits for the interface's calls),
// waits for replies read by their caller, malformed frames, and readers that try their sockets before they
// sleep.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "platform/objects/detail/kernel_region.h"
#include "platform/rpc/detail/rpc_runtime.h"
#include "platform/security/detail/security_token.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/rpc/rpc.h"
#include "platform/security/security.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/security/tests/acl_support.h"
#include "platform/rpc/tests/rpc_test_interface.h"
#include "platform/machine/time/time.h"
#include "tests/support/documented_profiles.h"
#include "tests/support/hard_kill.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::rpc_try_except;

// A null `text` marks a row whose composition has to fail, and only its status is then compared. A
// null `object` or `endpoint` leaves that part out of the composed string.
struct compose_case {
  const wchar_t* object;
  const wchar_t* protseq;
  const wchar_t* endpoint;
  RPC_STATUS status;
  const wchar_t* text;
};

TEST(RpcStringBinding, ComposeAsATable) {
  // The rows fix where a delimiter is allowed. A colon inside the brackets is plain endpoint text
  // ("ep:1"), while a colon in the protocol sequence or a closing bracket in the endpoint is
  // refused, since the composed text could not be taken apart again.
  const compose_case cases[] = {
      {nullptr, L"ncalrpc", L"mervik 12", RPC_S_OK, L"ncalrpc:[mervik 12]"},
      {L"3f1c0a51-8d2e-4b7a-9e01-5a6b7c8d9eaf", L"ncalrpc", L"ep:1", RPC_S_OK,
       L"3f1c0a51-8d2e-4b7a-9e01-5a6b7c8d9eaf@ncalrpc:[ep:1]"},
      {nullptr, L"ncalrpc", nullptr, RPC_S_OK, L"ncalrpc:"},
      {L"not-a-uuid", L"ncalrpc", L"ep", RPC_S_INVALID_STRING_UUID, nullptr},
      {nullptr, L"ncalrpc", L"bad]name", RPC_S_INVALID_ENDPOINT_FORMAT, nullptr},
      {nullptr, L"nca:lrpc", L"ep", RPC_S_INVALID_RPC_PROTSEQ, nullptr},
  };
  for (const compose_case& c : cases) {
    // Starts as null in each round, so a refused row hands a null string to the free below and not
    // a leftover of the row before it.
    RPC_WSTR text = nullptr;
    EXPECT_EQ(RpcStringBindingComposeW(const_cast<wchar_t*>(c.object), const_cast<wchar_t*>(c.protseq), nullptr,
                                       const_cast<wchar_t*>(c.endpoint), nullptr, &text),
              c.status)
        << (c.endpoint ? c.endpoint : L"-");
    if (c.text) {
      EXPECT_STREQ(text, c.text);
    }
    RpcStringFreeW(&text);
  }
}

struct parse_case {
  const wchar_t* text;
  RPC_STATUS parse_status;
  const wchar_t* object;
  const wchar_t* endpoint;
  RPC_STATUS bind_status;
};

TEST(RpcStringBinding, ParseAndBindAsATable) {
  // Options after a comma are split off the endpoint, and the named form "endpoint=ep" means the
  // same as the bare "ep", so both rows expect "ep".
  const parse_case cases[] = {
      {L"ncalrpc:[mervik 12]", RPC_S_OK, L"", L"mervik 12", RPC_S_OK},
      {L"3f1c0a51-8d2e-4b7a-9e01-5a6b7c8d9eaf@ncalrpc:[ep,opt]", RPC_S_OK, L"3f1c0a51-8d2e-4b7a-9e01-5a6b7c8d9eaf",
       L"ep", RPC_S_OK},
      {L"ncalrpc:[endpoint=ep]", RPC_S_OK, L"", L"ep", RPC_S_OK},
      {L"ncacn_ip_tcp:127.0.0.1[80]", RPC_S_OK, L"", L"80", RPC_S_PROTSEQ_NOT_SUPPORTED},
      {L"ncacn_np:[\\pipe\\x]", RPC_S_OK, L"", L"\\pipe\\x", RPC_S_PROTSEQ_NOT_SUPPORTED},
      {L"no colon here", RPC_S_INVALID_STRING_BINDING, nullptr, nullptr, RPC_S_INVALID_STRING_BINDING},
      {L"ncalrpc:[unclosed", RPC_S_INVALID_STRING_BINDING, nullptr, nullptr, RPC_S_INVALID_STRING_BINDING},
      {L"zz@ncalrpc:[ep]", RPC_S_INVALID_STRING_UUID, nullptr, nullptr, RPC_S_INVALID_STRING_UUID},
      {L":[ep]", RPC_S_INVALID_RPC_PROTSEQ, nullptr, nullptr, RPC_S_INVALID_RPC_PROTSEQ},
  };
  for (const parse_case& c : cases) {
    RPC_WSTR object = nullptr;
    RPC_WSTR endpoint = nullptr;
    EXPECT_EQ(RpcStringBindingParseW(const_cast<wchar_t*>(c.text), &object, nullptr, nullptr, &endpoint, nullptr),
              c.parse_status)
        << c.text;
    if (c.object) {
      EXPECT_STREQ(object, c.object) << c.text;
    }
    if (c.endpoint) {
      EXPECT_STREQ(endpoint, c.endpoint) << c.text;
    }
    RpcStringFreeW(&object);
    RpcStringFreeW(&endpoint);
    RPC_BINDING_HANDLE binding = nullptr;
    EXPECT_EQ(RpcBindingFromStringBindingW(const_cast<wchar_t*>(c.text), &binding), c.bind_status) << c.text;
    // Entered only when a binding was made. The way back is checked by searching for the endpoint,
    // which leaves the rest of the text open: for "[ep,opt]" it is enough that "ep" occurs. A row
    // that is expected to bind needs a non-null `endpoint`, because building a std::wstring from
    // null is undefined.
    if (binding) {
      RPC_WSTR back = nullptr;
      ASSERT_EQ(RpcBindingToStringBindingW(binding, &back), RPC_S_OK);
      EXPECT_NE(std::wstring(back).find(std::wstring(c.endpoint)), std::wstring::npos);
      RpcStringFreeW(&back);
      EXPECT_EQ(RpcBindingFree(&binding), RPC_S_OK);
      EXPECT_EQ(binding, nullptr);
    }
  }
}

TEST(RpcUuids, RandomVersionFourAndTextsBothWays) {
  UUID a{}, b{};
  ASSERT_EQ(UuidCreate(&a), RPC_S_OK);
  ASSERT_EQ(UuidCreate(&b), RPC_S_OK);
  EXPECT_NE(std::memcmp(&a, &b, sizeof(a)), 0);
  // The version is the top four bits of Data3: 0x4ABC >> 12 gives 4. The next check wants the
  // variant bits 10 on top of Data4[0], which puts that byte between 0x80 and 0xBF.
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
  RPC_WSTR text = nullptr;
  ASSERT_EQ(UuidToStringW(&a, &text), RPC_S_OK);
  // 32 hexadecimal digits and four hyphens, without the terminator. The braced form is a different
  // text and is refused further down.
  EXPECT_EQ(std::wcslen(text), 36u);
  UUID back{};
  ASSERT_EQ(UuidFromStringW(text, &back), RPC_S_OK);
  EXPECT_EQ(std::memcmp(&a, &back, sizeof(a)), 0);
  RpcStringFreeW(&text);
  EXPECT_EQ(UuidFromStringW(const_cast<wchar_t*>(L"{3f1c0a51-8d2e-4b7a-9e01-5a6b7c8d9eaf}"), &back),
            RPC_S_INVALID_STRING_UUID);
  // A null text is no error here: the conversion succeeds and has to write the nil UUID into
  // `back`, which was filled by the earlier conversion.
  ASSERT_EQ(UuidFromStringW(nullptr, &back), RPC_S_OK);
  EXPECT_TRUE(plx::platform::detail::rpc::is_nil(back));
}

// What the test's own server saw.
std::atomic<ULONG> g_seen_pid{0};
// The statuses and the process id are written on the server's threads and read by the test's
// thread, hence atomics. They keep their value from one test to the next, so a test that relies on
// a change sets a starting value itself or waits for the routine first.
std::atomic<RPC_STATUS> g_pid_status{RPC_S_OK};
std::atomic<RPC_STATUS> g_impersonation_status{RPC_S_OK};
std::wstring g_seen_sid;
std::vector<std::wstring> g_seen_sids;  // of every call, in order
// Guards `g_seen_sid` and `g_seen_sids`, which the identity procedure writes on a server thread.
// `g_seen_sids` grows with each identity call in this process, so a test that compares the whole
// list clears it first.
std::mutex g_seen_lock;
// Run by the identity procedure once it has asked, with the caller's process id.
std::atomic<void (*)(ULONG)> g_after_identity{nullptr};
// While a gate is set, the identity procedure sets `running` and waits for the gate before it asks, and
// sets `done` once it has asked.
struct identity_gate {
  HANDLE running = nullptr;
  HANDLE gate = nullptr;
  HANDLE done = nullptr;
};
// Points to an object on the stack of the test that set it, so it has to be null again before that
// test returns.
std::atomic<identity_gate*> g_identity_gate{nullptr};
// What the block routine of the test's own server saw of a cancel, through its binding and its thread.
std::atomic<RPC_STATUS> g_block_cancel_status{-1};
// Starts at -1, like the status above it, so that RPC_S_CALL_IN_PROGRESS can only have come from
// the block routine.
std::atomic<RPC_STATUS> g_block_thread_cancel_status{-1};
std::atomic<int> g_echoes{0};  // echo calls served by the test's own server

rpc_test::manager make_manager() {
  rpc_test::manager m;
  // The return value is the number of bytes received, and the client gets it back as the call's
  // value: a call with {4, 5} returns 2.
  m.echo = [](handle_t, const wchar_t*, const unsigned char*, std::uint32_t count) {
    ++g_echoes;
    return count;
  };
  // Sets rpc_test_ready, then waits for its named event (none: returns at once).
  m.block = [](handle_t binding, const wchar_t* name) {
    // Both cancel queries come before the ready event is set. A test that has waited for that
    // event can therefore read the two statuses without further synchronisation.
    g_block_cancel_status = RpcServerTestCancel(binding);
    g_block_thread_cancel_status = RpcServerTestCancel(nullptr);
    if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"rpc_test_ready")) {
      SetEvent(ready);
      CloseHandle(ready);
    }
    // The event is looked up by name when the call runs, so a test that wants the call to block
    // has to create it before it makes the call. Created later, it would not be found and the call
    // would return at once.
    if (HANDLE gate = OpenEventW(SYNCHRONIZE, FALSE, name)) {
      WaitForSingleObject(gate, INFINITE);
      CloseHandle(gate);
    }
  };
  // The value is not dereferenced by these routines; it only has to be non-null to count as an
  // open context. Setting it to null in the close routine is what tells the runtime that the
  // handle is closed and needs no rundown.
  m.open_context = [](handle_t) { return reinterpret_cast<void*>(1); };
  m.close_context = [](void** value) { *value = nullptr; };
  m.identity = [](handle_t binding) {
    // Read once, so the waits at the start and the signal at the end use the same gate even if the
    // global pointer changes while the call runs.
    identity_gate* const gated = g_identity_gate.load();
    if (gated) {
      SetEvent(gated->running);
      WaitForSingleObject(gated->gate, INFINITE);
    }
    ULONG pid = 0;
    g_pid_status = I_RpcBindingInqLocalClientPID(binding, &pid);
    g_seen_pid = pid;
    // When impersonation fails, the thread has no token of its own, so opening the thread token
    // below fails as well and the recorded SID stays "none".
    g_impersonation_status = RpcImpersonateClient(binding);
    HANDLE token = nullptr;
    std::wstring sid = L"none";
    // The TRUE has the access check made against the process and not against the impersonated
    // caller, who may lack the right to open the token.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
      // Large enough for any SID: a TOKEN_USER takes 16 bytes on a 64-bit build and the longest
      // SID 68, together 84 of the 256.
      BYTE buffer[256];
      DWORD size = 0;
      if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) {
        sid = plx::testing::sid_text(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
      }
      CloseHandle(token);
    }
    // Runs before the results are stored and before the hook, so the hook acts as the server and
    // not as the caller.
    RpcRevertToSelf();
    {
      std::lock_guard<std::mutex> guard(g_seen_lock);
      g_seen_sid = sid;
      g_seen_sids.push_back(sid);
    }
    // The hook comes after this call's SID has been recorded and the lock released. What it
    // changes can therefore show only in a later call.
    if (auto after = g_after_identity.load()) after(pid);
    // The last step, so a test that has waited for `done` finds the process id, both statuses and
    // the SID already written.
    if (gated) SetEvent(gated->done);
  };
  return m;
}

// Registered by address in `serve_here`, so it has static storage and outlives every registration
// made by the tests.
rpc_test::manager g_manager = make_manager();

// Hands back the plain status without checking it, because some tests expect the endpoint to be
// refused as a duplicate.
RPC_STATUS listen(const std::wstring& endpoint) {
  return RpcServerUseProtseqEpW(const_cast<wchar_t*>(L"ncalrpc"), 10, const_cast<wchar_t*>(endpoint.c_str()), nullptr);
}

// Gives each test a machine with the peer program installed, one named ready event, and a list of
// the processes it started. The ready event has two senders: a peer that has begun to serve, and
// the block routine once its call runs. It is manual-reset, so whoever consumes one signal has to
// reset it before waiting for the next.
class RpcRuntime : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    // Needs the machine from the base set-up, as the program is copied into that machine's C:
    // drive, where `start_peer` launches it from.
    plx::testing::install_peer(machine().host_c("Program Files/Test/rpc_peer.exe"), "rpc_peer");
    ready_ = CreateEventW(nullptr, TRUE, FALSE, L"rpc_test_ready");
    // The counter is global to the process. Resetting it lets each test compare absolute numbers
    // of rundowns.
    rpc_test::rundowns = 0;
  }

  void TearDown() override {
    // Peers end before the interfaces are unregistered and before the machine goes away. The list
    // may hold peers that a test has already killed; the result of terminating them is ignored,
    // and the wait returns for an ended process.
    for (HANDLE h : started_) {
      TerminateProcess(h, 0);
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
    // Only after `serve_here` has registered both interfaces. A test may have unregistered one of
    // them itself, so the results are not checked.
    if (served_) {
      RpcServerUnregisterIfEx(&rpc_test::server::test_interface, nullptr, 1);
      RpcServerUnregisterIfEx(&rpc_test::server::other_interface, nullptr, 1);
    }
    CloseHandle(ready_);
    machine_test::TearDown();
  }

  // Starts the peer with the arguments (under `token` when given) and waits until it is ready.
  HANDLE start_peer(const std::wstring& arguments, HANDLE token = nullptr, bool wait_ready = true) {
    // The path is quoted because it contains a space. The line is held in a local string since
    // CreateProcessW may write into the buffer it is given, which rules out a literal.
    std::wstring line = L"\"C:\\Program Files\\Test\\rpc_peer.exe\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const BOOL ok = token ? CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                                 nullptr, &si, &pi)
                          : CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    EXPECT_TRUE(ok) << GetLastError();
    if (!ok) return nullptr;
    CloseHandle(pi.hThread);
    // From here on the fixture owns the process handle and closes it in TearDown. Callers get the
    // same handle to use but must not close it.
    started_.push_back(pi.hProcess);
    if (wait_ready) {
      // Waiting for the process as well keeps a peer that dies during start-up from hanging the
      // test: the wait then returns WAIT_OBJECT_0 + 1 and the expectation fails.
      HANDLE both[2] = {ready_, pi.hProcess};
      EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0) << "the peer ended early";
      // The event stays set until it is reset. Without this, the next wait on `ready_` would
      // return at once on the start-up signal, before any block routine had run.
      ResetEvent(ready_);
    }
    return pi.hProcess;
  }

  void serve_here(const std::wstring& endpoint) {
    ASSERT_EQ(listen(endpoint), RPC_S_OK);
    // RPC_IF_AUTOLISTEN makes the interface take calls as soon as it is registered, so no
    // RpcServerListen is needed. A failed ASSERT leaves only this function, with `served_` still
    // false.
    ASSERT_EQ(RpcServerRegisterIf2(&rpc_test::server::test_interface, nullptr, &g_manager, RPC_IF_AUTOLISTEN, 1234,
                                   0xFFFFFFFF, nullptr),
              RPC_S_OK);
    ASSERT_EQ(RpcServerRegisterIf2(&rpc_test::server::other_interface, nullptr, &g_manager, RPC_IF_AUTOLISTEN, 1234,
                                   0xFFFFFFFF, nullptr),
              RPC_S_OK);
    served_ = true;
  }

  HANDLE ready_ = nullptr;
  std::vector<HANDLE> started_;
  bool served_ = false;
};

// The listen after the kill follows without any pause or retry, so a dead holder must not delay
// the takeover. The second listen then fails because the holder is alive again, this time as the
// test process itself.
TEST_F(RpcRuntime, AnEndpointOfALivePeerIsTakenAndItsKilledPeersEndpointAtOnce) {
  HANDLE peer = start_peer(L"serve held rpc_test_ready");
  EXPECT_EQ(listen(L"held"), RPC_S_DUPLICATE_ENDPOINT);
  EXPECT_EQ(listen(L"HELD"), RPC_S_DUPLICATE_ENDPOINT) << "endpoint names are case-insensitive";
  ASSERT_TRUE(plx::testing::kill_hard(peer));
  EXPECT_EQ(listen(L"held"), RPC_S_OK);
  EXPECT_EQ(listen(L"held"), RPC_S_DUPLICATE_ENDPOINT) << "this process serves it now";
  EXPECT_EQ(RpcServerUseProtseqEpW(const_cast<wchar_t*>(L"ncacn_np"), 10, const_cast<wchar_t*>(L"x"), nullptr),
            RPC_S_PROTSEQ_NOT_SUPPORTED);
}

TEST_F(RpcRuntime, AClientLearnsWhichProcessServesItsBindingsEndpoint) {
  HANDLE peer = start_peer(L"serve served rpc_test_ready");
  // Making a binding does not require a server: the same helper also succeeds below for an
  // endpoint that nobody serves, and the failure appears only when the binding is used.
  handle_t binding = rpc_test::client::bind(L"served");
  ULONG pid = 0;
  EXPECT_EQ(I_RpcBindingInqServerPID(binding, &pid), RPC_S_OK);
  EXPECT_EQ(pid, GetProcessId(peer));
  RpcBindingFree(&binding);

  ASSERT_EQ(listen(L"own"), RPC_S_OK);
  binding = rpc_test::client::bind(L"own");
  EXPECT_EQ(I_RpcBindingInqServerPID(binding, &pid), RPC_S_OK);
  EXPECT_EQ(pid, GetCurrentProcessId());
  RpcBindingFree(&binding);

  binding = rpc_test::client::bind(L"nobody serves");
  // `pid` still holds this process's id from the query before, so the zero checked next shows that
  // a failing query writes its output too.
  EXPECT_EQ(I_RpcBindingInqServerPID(binding, &pid), RPC_S_SERVER_UNAVAILABLE);
  EXPECT_EQ(pid, 0u);
  EXPECT_EQ(I_RpcBindingInqServerPID(binding, nullptr), RPC_S_INVALID_ARG);
  RpcBindingFree(&binding);
  EXPECT_EQ(I_RpcBindingInqServerPID(nullptr, &pid), RPC_S_INVALID_BINDING);
}

TEST_F(RpcRuntime, CallsReachThePeerAndFailuresAreRaisedWithTheirStatus) {
  start_peer(L"serve echo rpc_test_ready");
  handle_t binding = rpc_test::client::bind(L"echo");
  rpc_test::client::echo_result result;
  // One accented letter and one code point above 0xFFFF, so that text conversion on the wire is
  // tested with characters of more than one encoded length.
  const std::wstring text = L"h\u00e9llo \U0001F600";
  const std::vector<unsigned char> bytes(5000, 0x5A);
  // `rpc_try_except` turns a raised RPC exception into its status and returns 0 when nothing was
  // raised. The result is assigned inside the lambda, so it stays unchanged when the call fails.
  EXPECT_EQ(rpc_try_except([&] { result = rpc_test::client::echo(binding, text, bytes); }), 0u);
  EXPECT_EQ(result.value, 5000u);
  EXPECT_EQ(result.text, text);
  EXPECT_EQ(result.bytes, bytes);

  // The peer does not offer the other interface, nor a sixth procedure.
  std::vector<std::uint8_t> reply;
  // The raw call skips the typed stubs, which cannot express these errors. Procedure numbers start
  // at 0, so 5 in the second call is one past the last of the five.
  EXPECT_EQ(rpc_try_except([&] { plx::platform::rpc::call(binding, &rpc_test::client::other_interface, 0, {}, reply); }),
            static_cast<unsigned long>(RPC_S_UNKNOWN_IF));
  EXPECT_EQ(rpc_try_except([&] { plx::platform::rpc::call(binding, &rpc_test::client::test_interface, 5, {}, reply); }),
            static_cast<unsigned long>(RPC_S_PROCNUM_OUT_OF_RANGE));
  RpcBindingFree(&binding);

  handle_t nobody = rpc_test::client::bind(L"nobody listens");
  EXPECT_EQ(rpc_try_except([&] { rpc_test::client::echo(nobody, L"", {}); }),
            static_cast<unsigned long>(RPC_S_SERVER_UNAVAILABLE));
  RpcBindingFree(&nobody);
}

// The test process runs as system, as WTSQueryUserToken requires, while Bob, who is no
// administrator, is the user of session 1. The caller and the server thus have different
// identities, and an impersonation that did nothing would show.
class RpcRuntimeSessions : public RpcRuntime {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    Json::Value doc;
    doc["run_as"] = "system";
    Json::Value bob;
    bob["name"] = "Bob";
    bob["sid"] = "S-1-5-21-3623811015-3361044348-30300820-1003";
    bob["is_admin"] = false;
    doc["accounts"].append(bob);
    Json::Value s1;
    s1["id"] = 1;
    s1["user"] = "Bob";
    doc["sessions"].append(s1);
    p.document = doc;
    return p;
  }

  // Runs the peer under the token of session 1's user (Bob) to its end; null when it could not start.
  HANDLE run_peer_as_bob(const std::wstring& arguments) {
    HANDLE token = nullptr;
    EXPECT_TRUE(WTSQueryUserToken(1, &token)) << GetLastError();
    if (!token) return nullptr;
    // The peer is a client here and runs to its end, so no ready signal is awaited.
    HANDLE peer = start_peer(arguments, token, false);
    CloseHandle(token);
    if (!peer) return nullptr;
    // The peer's calls are synchronous, so once it has ended with code 0 its identity calls have
    // been served and the globals hold their results. The process handle stays open, which lets
    // the caller still ask for the process id.
    EXPECT_EQ(WaitForSingleObject(peer, INFINITE), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(peer, &code);
    EXPECT_EQ(code, 0u);
    return peer;
  }
};

TEST_F(RpcRuntimeSessions, APeerUnderAUsersTokenIsSeenWithItsProcessAndImpersonatedAsItsUser) {
  serve_here(L"identity server");
  HANDLE peer = run_peer_as_bob(L"identity \"identity server\"");
  ASSERT_TRUE(peer);
  EXPECT_EQ(g_pid_status.load(), RPC_S_OK);
  EXPECT_EQ(g_impersonation_status.load(), RPC_S_OK);
  EXPECT_EQ(g_seen_pid.load(), GetProcessId(peer));
  std::lock_guard<std::mutex> guard(g_seen_lock);
  EXPECT_EQ(g_seen_sid, L"S-1-5-21-3623811015-3361044348-30300820-1003");
  // The thread is itself again after the call.
  HANDLE none = nullptr;
  // Opening a thread token fails when the thread does not impersonate anybody.
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &none));
  DWORD session = 0;
  LPWSTR buffer = nullptr;
  DWORD size = 0;
  ASSERT_TRUE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, 1, WTSConnectState, &buffer, &size));
  EXPECT_EQ(size, sizeof(ULONG));
  EXPECT_EQ(*reinterpret_cast<WTS_CONNECTSTATE_CLASS*>(buffer), WTSActive);
  WTSFreeMemory(buffer);
  // The profile has no session 7, so the query has to fail and not return a default state.
  EXPECT_FALSE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, 7, WTSConnectState, &buffer, &size));
  (void)session;
}

// The caller's process record as another user's: what a changed token of a running caller looks like.
void record_other_user(ULONG pid) {
  namespace detail = plx::platform::detail;
  // Changes the shared kernel record of the process directly, under the region's lock. The
  // caller's token identity is copied, only its user SID is replaced (ending in 1004 where Bob's
  // ends in 1003), and the whole is written back. A process that is no longer listed is left
  // alone.
  auto mapping = detail::kernel();
  detail::kernel_lock lock(*mapping);
  detail::shared_process* entry = detail::find_process(lock.region(), static_cast<std::int32_t>(pid));
  if (!entry) return;
  detail::token_identity who = detail::process_identity_token(*entry);
  detail::parse_sid_string(L"S-1-5-21-3623811015-3361044348-30300820-1004", who.user);
  detail::record_token(*entry, who);
}

TEST_F(RpcRuntimeSessions, ACallersTokenThatChangesBetweenTwoCallsOfOneConnectionIsSeenByTheSecond) {
  serve_here(L"changing identity");
  {
    std::lock_guard<std::mutex> guard(g_seen_lock);
    g_seen_sids.clear();
  }
  // Runs after each identity call. The first call records 1003 and the hook then alters the
  // caller's record, so the second call of the same connection sees 1004 only if the server looks
  // the identity up again and does not keep what it learned when the connection was made.
  g_after_identity = &record_other_user;
  struct reset {
    // Clears the hook on each way out of the test, failed ASSERTs included. Otherwise identity
    // calls in later tests would have their callers' records changed.
    ~reset() { g_after_identity = nullptr; }
  } unhook;
  ASSERT_TRUE(run_peer_as_bob(L"identity \"changing identity\" 2"));
  std::lock_guard<std::mutex> guard(g_seen_lock);
  EXPECT_EQ(g_seen_sids, (std::vector<std::wstring>{L"S-1-5-21-3623811015-3361044348-30300820-1003",
                                                     L"S-1-5-21-3623811015-3361044348-30300820-1004"}));
}

TEST_F(RpcRuntime, ACallerThatEndedBeforeItsCallAskedIsNoLongerKnownNorImpersonated) {
  serve_here(L"gated identity");
  identity_gate gated{CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                      CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  struct ungate {
    identity_gate& g;
    ~ungate() {
      // The gate opens first, because after a failed ASSERT the server's routine may still be
      // waiting at it, without a time limit.
      SetEvent(g.gate);
      g_identity_gate = nullptr;
      CloseHandle(g.running);
      CloseHandle(g.gate);
      CloseHandle(g.done);
    }
  } reset{gated};
  g_identity_gate = &gated;
  // A value the routine has to replace: the zero expected below cannot then be a leftover from the
  // start.
  g_seen_pid = 12345;
  HANDLE peer = start_peer(L"identity \"gated identity\"", nullptr, false);
  // The order carries the test. The routine has to be running before the kill, and the gate opens
  // only after it, so both questions about the caller are asked when its process no longer exists.
  ASSERT_EQ(WaitForSingleObject(gated.running, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(plx::testing::kill_hard(peer));
  SetEvent(gated.gate);
  ASSERT_EQ(WaitForSingleObject(gated.done, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(g_pid_status.load(), RPC_S_NO_CONTEXT_AVAILABLE);
  EXPECT_EQ(g_seen_pid.load(), 0u);
  EXPECT_EQ(g_impersonation_status.load(), RPC_S_NO_CONTEXT_AVAILABLE);
  std::lock_guard<std::mutex> guard(g_seen_lock);
  EXPECT_EQ(g_seen_sid, L"none");
}

TEST_F(RpcRuntime, ContextHandlesAreStrictAndRunDownWhenTheirClientEndsOrTheInterfaceGoes) {
  serve_here(L"contexts");
  handle_t binding = rpc_test::client::bind(L"contexts");
  plx::platform::rpc::client_context context = nullptr;
  ASSERT_EQ(rpc_try_except([&] { context = rpc_test::client::open_context(binding); }), 0u);
  ASSERT_NE(context, nullptr);
  plx::platform::rpc::client_context none = nullptr;
  EXPECT_EQ(rpc_try_except([&] { rpc_test::client::close_context(&none); }),
            static_cast<unsigned long>(RPC_X_SS_IN_NULL_CONTEXT))
      << "a stub given a null input context handle sends nothing";
  RpcBindingFree(&binding);  // the handle keeps its connection
  // A context handle belongs to the interface that opened it. The refused close must leave the
  // handle usable, as the proper close right after it shows.
  EXPECT_EQ(rpc_try_except([&] { rpc_test::client::close_context(&context, rpc_test::client::other_interface); }),
            static_cast<unsigned long>(RPC_X_SS_CONTEXT_MISMATCH));
  ASSERT_EQ(rpc_try_except([&] { rpc_test::client::close_context(&context); }), 0u);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(rpc_test::rundowns.load(), 0) << "a closed handle is not run down";

  HANDLE peer = start_peer(L"contexts contexts rpc_test_ready 3");
  // The three handles are open and their client is alive, so nothing may have been run down yet.
  // The count rises to 3 only after the kill.
  EXPECT_EQ(rpc_test::rundowns.load(), 0);
  ASSERT_TRUE(plx::testing::kill_hard(peer));
  // The rundowns run on the server's thread of the connection once it sees the end.
  for (int i = 0; i < 60000 && rpc_test::rundowns.load() < 3; ++i) Sleep(1);
  EXPECT_EQ(rpc_test::rundowns.load(), 3);

  binding = rpc_test::client::bind(L"contexts");
  plx::platform::rpc::client_context first = nullptr;
  plx::platform::rpc::client_context kept = nullptr;
  ASSERT_EQ(rpc_try_except([&] {
              first = rpc_test::client::open_context(binding);
              kept = rpc_test::client::open_context(binding);
            }),
            0u);
  ASSERT_EQ(RpcServerUnregisterIfEx(&rpc_test::server::test_interface, nullptr, 1), RPC_S_OK);
  // The three rundowns of the killed peer plus the two handles just opened. No polling is needed
  // here: the unregistration returns only when the rundowns are done.
  EXPECT_EQ(rpc_test::rundowns.load(), 5);
  // The client still holds a handle, but the server no longer knows its interface, so the close is
  // refused. The two handles are then released on the client's side alone.
  EXPECT_EQ(rpc_try_except([&] { rpc_test::client::close_context(&kept); }),
            static_cast<unsigned long>(RPC_S_UNKNOWN_IF));
  plx::platform::rpc::destroy_context(&kept);
  plx::platform::rpc::destroy_context(&first);
  RpcBindingFree(&binding);
}

// Appends the string form of each mapped binding of the test interface. An inquiry that runs to
// its end returns RPC_X_NO_MORE_ENTRIES, which callers check as success; any other status means it
// stopped early or could not begin.
RPC_STATUS enumerate(std::vector<std::wstring>& bindings) {
  // With RPC_C_VERS_ALL the version 1.0 given here does not narrow the search: entries match by
  // the interface's UUID alone.
  RPC_IF_ID id{rpc_test::k_test_uuid, 1, 0};
  RPC_EP_INQ_HANDLE inquiry = nullptr;
  RPC_STATUS status = RpcMgmtEpEltInqBegin(nullptr, RPC_C_EP_MATCH_BY_IF, &id, RPC_C_VERS_ALL, nullptr, &inquiry);
  if (status != RPC_S_OK) return status;
  for (;;) {
    // Each entry comes as a binding of its own, and both it and its text have to be freed in every
    // round.
    RPC_BINDING_HANDLE binding = nullptr;
    status = RpcMgmtEpEltInqNextW(inquiry, nullptr, &binding, nullptr, nullptr);
    if (status != RPC_S_OK) break;
    RPC_WSTR text = nullptr;
    RpcBindingToStringBindingW(binding, &text);
    bindings.push_back(text);
    RpcStringFreeW(&text);
    RpcBindingFree(&binding);
  }
  // Ends the inquiry but does not touch `status`, so the reason the loop stopped is what the
  // caller gets.
  RpcMgmtEpEltInqDone(&inquiry);
  return status;
}

TEST_F(RpcRuntime, TheEndpointMapperListsAPeersBindingsUntilItIsKilled) {
  HANDLE peer = start_peer(L"serve mapped rpc_test_ready publish");
  std::vector<std::wstring> bindings;
  EXPECT_EQ(enumerate(bindings), RPC_X_NO_MORE_ENTRIES);
  ASSERT_EQ(bindings.size(), 2u);
  for (const std::wstring& b : bindings) {
    // 37 is a 36-character object UUID and the "@" after it. With the 16 characters of
    // "ncalrpc:[mapped]" each text is 53 long. The two entries share interface and endpoint and
    // differ only in the object.
    EXPECT_EQ(b.size(), 37 + std::wstring(L"ncalrpc:[mapped]").size()) << b;
    EXPECT_NE(b.find(L"@ncalrpc:[mapped]"), std::wstring::npos) << b;
  }
  EXPECT_NE(bindings[0], bindings[1]);
  ASSERT_TRUE(plx::testing::kill_hard(peer));
  bindings.clear();
  EXPECT_EQ(enumerate(bindings), RPC_X_NO_MORE_ENTRIES);
  EXPECT_TRUE(bindings.empty());
}

TEST_F(RpcRuntime, AnAsynchronousCallToAStoppedPeerPendsUntilCancelledAndItsLateReplyIsDropped) {
  HANDLE peer = start_peer(L"serve stopped rpc_test_ready");
  handle_t binding = rpc_test::client::bind(L"stopped");
  // Connects while the peer can still answer. The calls below then find an existing connection,
  // and what they test is an unanswered call, not an unanswered connect.
  ASSERT_EQ(rpc_try_except([&] { rpc_test::client::echo(binding, L"warm", {}); }), 0u);
  ASSERT_TRUE(plx::testing::suspend_hard(peer));

  RPC_ASYNC_STATE state;
  ASSERT_EQ(RpcAsyncInitializeHandle(&state, sizeof(state)), RPC_S_OK);
  state.NotificationType = RpcNotificationTypeEvent;
  state.u.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  rpc_test::client::echo_result result;
  ASSERT_EQ(rpc_try_except([&] { rpc_test::client::echo_async(&state, binding, L"late", {1, 2, 3}, &result); }), 0u);
  // A marker: neither the pending nor the cancelled completion may write a reply, so 77 has to
  // survive both.
  DWORD reply = 77;
  EXPECT_EQ(RpcAsyncCompleteCall(&state, &reply), RPC_S_ASYNC_CALL_PENDING);
  EXPECT_EQ(WaitForSingleObject(state.u.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // TRUE asks for an abortive cancel, which completes the call on the client's side. The peer is
  // stopped and could not take part, so the event has to be set by the time this returns.
  ASSERT_EQ(RpcAsyncCancelCall(&state, TRUE), RPC_S_OK);
  EXPECT_EQ(WaitForSingleObject(state.u.hEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(RpcAsyncCompleteCall(&state, &reply), RPC_S_CALL_CANCELLED);
  EXPECT_EQ(reply, 77u);
  EXPECT_TRUE(result.text.empty());

  ASSERT_TRUE(plx::testing::resume_hard(peer));
  // The next call is answered after the dropped one on the same connection.
  ASSERT_EQ(RpcAsyncInitializeHandle(&state, sizeof(state)), RPC_S_OK);
  state.NotificationType = RpcNotificationTypeEvent;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state.u.hEvent = event;
  ASSERT_EQ(rpc_try_except([&] { rpc_test::client::echo_async(&state, binding, L"next", {9}, &result); }), 0u);
  ASSERT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(RpcAsyncCompleteCall(&state, &reply), RPC_S_OK);
  // The byte count of {9}. The reply to "late" carries three bytes and arrives first on this
  // connection, so a mix-up would show in the number as well as in the text.
  EXPECT_EQ(reply, 1u);
  EXPECT_EQ(result.text, L"next");
  EXPECT_EQ(result.bytes, std::vector<unsigned char>{9});
  CloseHandle(event);
  RpcBindingFree(&binding);
}

// The documented runtime, on each profile of tests/support/documented_profiles.h.
class RpcAsDocumented : public RpcRuntime, public ::testing::WithParamInterface<plx::testing::documented_windows> {
 protected:
  plx::platform::machine_profile profile() const override { return GetParam().profile(); }
};

INSTANTIATE_TEST_SUITE_P(Profiles, RpcAsDocumented, ::testing::ValuesIn(plx::testing::k_documented_windows),
                         plx::testing::documented_windows_name);

TEST_P(RpcAsDocumented, ALocalCallKnowsNoCallTimeOutAndNoCancelOfItsThread) {
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, L"rpc_test_gate");
  start_peer(L"serve unbounded rpc_test_ready");
  handle_t binding = rpc_test::client::bind(L"unbounded");
  // Binding options are for ncacn_* bindings: none is taken.
  EXPECT_EQ(RpcBindingSetOption(binding, RPC_C_OPT_CALL_TIMEOUT, 300), RPC_S_CANNOT_SUPPORT);
  // An unknown option number gets the same answer as the real one, while a null binding is
  // reported as an invalid binding.
  EXPECT_EQ(RpcBindingSetOption(binding, 99, 1), RPC_S_CANNOT_SUPPORT);
  EXPECT_EQ(RpcBindingSetOption(nullptr, RPC_C_OPT_CALL_TIMEOUT, 300), RPC_S_INVALID_BINDING);

  HANDLE caller = nullptr;
  HANDLE have_caller = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> returned{false};
  // Starts at 1, so that 0 can only mean that the call came back without an exception.
  std::atomic<unsigned long> raised{1};
  std::thread calling([&] {
    // GetCurrentThread returns a pseudo handle that means whichever thread uses it. The calling
    // thread has to duplicate its own into a real handle, or the test's thread would cancel
    // itself. The event is set after that, so `caller` is filled when it is read.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &caller, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetEvent(have_caller);
    raised = rpc_try_except([&] { rpc_test::client::block(binding, L"rpc_test_gate"); });
    returned = true;
  });
  ASSERT_EQ(WaitForSingleObject(have_caller, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(ready_, INFINITE), WAIT_OBJECT_0) << "the peer runs the call";
  EXPECT_EQ(RpcCancelThreadEx(caller, 0), RPC_S_OK);
  Sleep(600);  // twice the time-out the binding was asked for
  EXPECT_FALSE(returned.load()) << "neither the option nor the cancel ended the call";
  SetEvent(gate);
  calling.join();
  EXPECT_EQ(raised.load(), 0u) << "answered as if never cancelled";
  // The duplicated handle keeps the thread object alive after the join, so the cancel still has a
  // valid target; that no call runs is not an error.
  EXPECT_EQ(RpcCancelThreadEx(caller, 0), RPC_S_OK) << "a thread in no call";

  // The right the page asks of the handle.
  std::shared_ptr<plx::platform::detail::object> limited =
      plx::platform::detail::resolve_pseudo_handle(GetCurrentThread());
  ASSERT_NE(limited, nullptr);
  // A handle to this very thread, but with only the right to wait on it. The same thread is
  // accepted through its pseudo handle further down, so the refusal depends on the handle's access
  // and not on the thread.
  limited->access = SYNCHRONIZE;
  HANDLE without_context_right = plx::platform::detail::insert_handle(limited);
  ASSERT_NE(without_context_right, nullptr);
  EXPECT_EQ(RpcCancelThreadEx(without_context_right, 0), RPC_S_ACCESS_DENIED);
  EXPECT_EQ(RpcCancelThreadEx(GetCurrentThread(), 0), RPC_S_OK);
  EXPECT_EQ(RpcCancelThreadEx(nullptr, 0), RPC_S_INVALID_ARG);
  CloseHandle(without_context_right);
  CloseHandle(caller);
  CloseHandle(have_caller);
  CloseHandle(gate);
  RpcBindingFree(&binding);
}

TEST_P(RpcAsDocumented, AnAsynchronousCallIsBoundedByItsWaitCancelledAbortivelyAndItsRoutineLearnsOfTheCancel) {
  // Named and created before the peer's routine runs, so the peer can signal through it that it
  // has learned of a cancel.
  HANDLE seen = CreateEventW(nullptr, TRUE, FALSE, L"rpc_test_cancel_seen");
  start_peer(L"serve never rpc_test_ready");
  handle_t binding = rpc_test::client::bind(L"never");
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A call of the peer's routine that, without its event, returns only once it learns of a cancel.
  RPC_ASYNC_STATE state;
  // Prepares the state afresh for each call and returns once the routine runs on the peer.
  // `ready_` is reset at the end, since otherwise the second start would accept the first call's
  // signal and cancel before its routine had begun.
  auto start = [&] {
    ASSERT_EQ(RpcAsyncInitializeHandle(&state, sizeof(state)), RPC_S_OK);
    ResetEvent(event);
    state.NotificationType = RpcNotificationTypeEvent;
    state.u.hEvent = event;
    ASSERT_EQ(rpc_try_except([&] { rpc_test::client::block_async(&state, binding, L"rpc_test_no_such_event"); }), 0u);
    ASSERT_EQ(WaitForSingleObject(ready_, INFINITE), WAIT_OBJECT_0) << "the routine runs";
    ResetEvent(ready_);
  };

  start();
  EXPECT_EQ(WaitForSingleObject(event, 200), static_cast<DWORD>(WAIT_TIMEOUT)) << "the caller's bound";
  DWORD reply = 77;
  // The wait that timed out bounds only the caller: the call itself goes on and has to be
  // cancelled explicitly.
  EXPECT_EQ(RpcAsyncCompleteCall(&state, &reply), RPC_S_ASYNC_CALL_PENDING);
  ASSERT_EQ(RpcAsyncCancelCall(&state, TRUE), RPC_S_OK);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "an abortive cancel completes the call at once";
  EXPECT_EQ(RpcAsyncCompleteCall(&state, &reply), RPC_S_CALL_CANCELLED);
  EXPECT_EQ(reply, 77u);
  // The call is over for the client, but its routine is told of the cancel separately and later,
  // hence a real wait here. The event is then reset to serve the second half.
  ASSERT_EQ(WaitForSingleObject(seen, INFINITE), WAIT_OBJECT_0) << "RpcServerTestCancel told the routine";
  ResetEvent(seen);

  // Not abortive: the call goes on until the routine, told of the cancel, answers.
  start();
  // With FALSE the client only asks. The call completes when the routine returns, so its status is
  // RPC_S_OK with the routine's own answer, and not RPC_S_CALL_CANCELLED.
  ASSERT_EQ(RpcAsyncCancelCall(&state, FALSE), RPC_S_OK);
  ASSERT_EQ(WaitForSingleObject(seen, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(RpcAsyncCompleteCall(&state, &reply), RPC_S_OK);
  EXPECT_EQ(reply, 0u) << "the routine's own answer";

  // The abortive call's late answer was dropped: the next call gets its own.
  EXPECT_EQ(rpc_test::client::echo(binding, L"next", {4}).text, L"next");
  CloseHandle(event);
  CloseHandle(seen);
  RpcBindingFree(&binding);
}

TEST_P(RpcAsDocumented, AnUnregistrationWaitsForTheInterfacesCallsAndRunsDownItsHandlesAfterThem) {
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, L"rpc_test_gate");
  serve_here(L"unregistered");
  handle_t binding = rpc_test::client::bind(L"unregistered");
  plx::platform::rpc::client_context context = nullptr;
  ASSERT_EQ(rpc_try_except([&] { context = rpc_test::client::open_context(binding); }), 0u);
  EXPECT_EQ(RpcServerTestCancel(nullptr), RPC_S_NO_CALL_ACTIVE) << "this thread runs no call";
  EXPECT_EQ(RpcServerTestCancel(binding), RPC_S_INVALID_BINDING) << "a client binding is no call's";
  std::atomic<unsigned long> blocked{1};
  std::thread calling([&] { blocked = rpc_try_except([&] { rpc_test::client::block(binding, L"rpc_test_gate"); }); });
  ASSERT_EQ(WaitForSingleObject(ready_, INFINITE), WAIT_OBJECT_0);
  // These come from this process's own block routine, which stores both before it sets the ready
  // event. They show that a query inside a running call finds the call, by its binding and by its
  // thread, where the two queries above do not.
  EXPECT_EQ(g_block_cancel_status.load(), RPC_S_CALL_IN_PROGRESS);
  EXPECT_EQ(g_block_thread_cancel_status.load(), RPC_S_CALL_IN_PROGRESS);

  std::atomic<bool> unregistered{false};
  std::atomic<RPC_STATUS> status{-1};
  std::thread unregistering([&] {
    // The last argument asks the unregistration to wait for running calls, so this thread stays
    // here until the gate opens.
    status = RpcServerUnregisterIfEx(&rpc_test::server::test_interface, nullptr, 1);
    unregistered = true;
  });
  // Once new calls no longer reach the interface, the unregistration is under way: it waits for the call.
  while (rpc_try_except([&] { rpc_test::client::echo(binding, L"probe", {}); }) == 0) Sleep(1);
  // The probe loop has just ended because the interface refuses new calls, which proves that the
  // unregistration has begun. Checked before that point, a false flag could simply mean that the
  // thread had not started.
  EXPECT_FALSE(unregistered.load()) << "the call still runs";
  EXPECT_EQ(rpc_test::rundowns.load(), 0) << "no rundown while a call runs";
  // Opening the gate lets the blocked call finish, and that in turn releases the unregistration.
  // Both threads are joined before their results are read.
  SetEvent(gate);
  calling.join();
  unregistering.join();
  EXPECT_EQ(status.load(), RPC_S_OK);
  EXPECT_EQ(blocked.load(), 0u) << "the call completed";
  // Exactly the one context opened above. It no longer exists on the server, so only the client's
  // side is destroyed afterwards.
  EXPECT_EQ(rpc_test::rundowns.load(), 1) << "the handle's rundown, after the call";
  plx::platform::rpc::destroy_context(&context);
  RpcBindingFree(&binding);
  CloseHandle(gate);
}

TEST_F(RpcRuntime, CallsOfOneConnectionRunAtOnceAndTheirThreadServesTheNextCallsAfterwards) {
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, L"rpc_test_gate");
  start_peer(L"serve concurrent rpc_test_ready");
  handle_t binding = rpc_test::client::bind(L"concurrent");
  std::atomic<unsigned long> blocked_code{1};
  std::thread blocked([&] { blocked_code = rpc_try_except([&] { rpc_test::client::block(binding, L"rpc_test_gate"); }); });
  ASSERT_EQ(WaitForSingleObject(ready_, INFINITE), WAIT_OBJECT_0);
  // The first call still runs on the peer: the next ones on the same binding are answered all the same.
  rpc_test::client::echo_result result;
  for (int i = 0; i < 3; ++i) {
    // The gate opens only after this loop. A server that ran one call at a time per connection
    // would leave the test waiting here.
    EXPECT_EQ(rpc_try_except([&] { result = rpc_test::client::echo(binding, L"meanwhile", {1, 2}); }), 0u);
    EXPECT_EQ(result.text, L"meanwhile");
  }
  SetEvent(gate);
  blocked.join();
  EXPECT_EQ(blocked_code.load(), 0u);
  // Once the first call is back, calls one after another keep being answered.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rpc_try_except([&] { result = rpc_test::client::echo(binding, L"after", {}); }), 0u);
    EXPECT_EQ(result.text, L"after");
  }
  RpcBindingFree(&binding);
  CloseHandle(gate);
}

// An asynchronous echo without notification, for wait_for_reply.
struct waited_echo {
  // The runtime works on this state and on `result` while the call is pending, so the object has
  // to stay in place until the call has been completed or cancelled.
  RPC_ASYNC_STATE state{};
  rpc_test::client::echo_result result;
  unsigned long start(handle_t binding, const std::wstring& text, const std::vector<unsigned char>& bytes) {
    RpcAsyncInitializeHandle(&state, sizeof(state));
    // Without a notification nothing signals the reply. The caller learns of it through `wait`,
    // whose thread may itself read the connection.
    state.NotificationType = RpcNotificationTypeNone;
    return rpc_try_except([&] { rpc_test::client::echo_async(&state, binding, text, bytes, &result); });
  }
  // As the tests show, WAIT_OBJECT_0 means that the call is over, cancelled or not, WAIT_OBJECT_0
  // + 1 that `stop` was signalled, and WAIT_TIMEOUT that the call is still pending. Only
  // `complete` gives the call's own status.
  DWORD wait(HANDLE stop = nullptr, DWORD timeout_ms = INFINITE) {
    return plx::platform::rpc::wait_for_reply(&state, stop, timeout_ms);
  }
  RPC_STATUS complete(DWORD& reply) { return RpcAsyncCompleteCall(&state, &reply); }
};

TEST_F(RpcRuntime, ACallerWaitingForItsReplyIsAnsweredBesideCallsThatOtherThreadsWaitFor) {
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, L"rpc_test_gate");
  start_peer(L"serve concurrent rpc_test_ready");
  handle_t binding = rpc_test::client::bind(L"concurrent");
  DWORD reply = 0;
  // First the simple case: no other call is pending, so this thread has no one else to read for
  // it.
  waited_echo alone;
  ASSERT_EQ(alone.start(binding, L"alone", {4, 5}), 0u);
  ASSERT_EQ(alone.wait(), WAIT_OBJECT_0);
  ASSERT_EQ(alone.complete(reply), RPC_S_OK);
  EXPECT_EQ(reply, 2u);
  EXPECT_EQ(alone.result.text, L"alone");

  // A synchronous call waits on the peer (its thread may be the one reading), while a waited call and an
  // event-notified one on the same connection get their own answers, in whatever order they are read.
  std::atomic<unsigned long> blocked_code{1};
  std::thread blocked([&] { blocked_code = rpc_try_except([&] { rpc_test::client::block(binding, L"rpc_test_gate"); }); });
  ASSERT_EQ(WaitForSingleObject(ready_, INFINITE), WAIT_OBJECT_0);
  RPC_ASYNC_STATE notified;
  ASSERT_EQ(RpcAsyncInitializeHandle(&notified, sizeof(notified)), RPC_S_OK);
  notified.NotificationType = RpcNotificationTypeEvent;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  notified.u.hEvent = event;
  rpc_test::client::echo_result notified_result;
  ASSERT_EQ(rpc_try_except([&] { rpc_test::client::echo_async(&notified, binding, L"notified", {1}, &notified_result); }),
            0u);
  waited_echo beside;
  ASSERT_EQ(beside.start(binding, L"beside", {1, 2, 3}), 0u);
  // Waited for before the event of the call that was started earlier. Whichever thread reads the
  // connection has to pass each reply to the call it belongs to and must not depend on the order
  // of waiting.
  ASSERT_EQ(beside.wait(), WAIT_OBJECT_0);
  ASSERT_EQ(beside.complete(reply), RPC_S_OK);
  EXPECT_EQ(beside.result.text, L"beside");
  ASSERT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(RpcAsyncCompleteCall(&notified, &reply), RPC_S_OK);
  EXPECT_EQ(notified_result.text, L"notified");
  SetEvent(gate);
  blocked.join();
  EXPECT_EQ(blocked_code.load(), 0u);

  // The reading handed on and back: calls one after another of both kinds are still answered.
  for (int i = 0; i < 3; ++i) {
    // A new state and result in each round, alternating with a synchronous call, so that the role
    // of reader passes between the two kinds again and again.
    waited_echo next;
    ASSERT_EQ(next.start(binding, L"next", {}), 0u);
    ASSERT_EQ(next.wait(), WAIT_OBJECT_0);
    ASSERT_EQ(next.complete(reply), RPC_S_OK);
    EXPECT_EQ(next.result.text, L"next");
    EXPECT_EQ(rpc_test::client::echo(binding, L"sync", {}).text, L"sync");
  }
  CloseHandle(event);
  RpcBindingFree(&binding);
  CloseHandle(gate);
}

TEST_F(RpcRuntime, ACallReadTogetherWithOneThatBlocksIsAnsweredWhileThatOneStillRuns) {
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, L"rpc_test_gate");
  HANDLE peer = start_peer(L"serve together rpc_test_ready");
  handle_t binding = rpc_test::client::bind(L"together");
  ASSERT_EQ(rpc_try_except([&] { rpc_test::client::echo(binding, L"warm", {}); }), 0u);
  // The stopped peer reads nothing: both calls wait in its socket, and its thread reads them in one piece.
  ASSERT_TRUE(plx::testing::suspend_hard(peer));
  RPC_ASYNC_STATE blocked;
  ASSERT_EQ(RpcAsyncInitializeHandle(&blocked, sizeof(blocked)), RPC_S_OK);
  blocked.NotificationType = RpcNotificationTypeNone;
  // The blocking call is sent first, so it lies ahead of the echo in the peer's socket. Sent in
  // the other order, the echo would be answered before anything blocked and the test would prove
  // nothing.
  ASSERT_EQ(rpc_try_except([&] { rpc_test::client::block_async(&blocked, binding, L"rpc_test_gate"); }), 0u);
  waited_echo behind;
  ASSERT_EQ(behind.start(binding, L"behind", {7}), 0u);
  ASSERT_TRUE(plx::testing::resume_hard(peer));

  // The peer has read both calls together and the first is stuck at the gate. If the second had to
  // wait for the thread that runs the first, this wait would not end, as the gate opens only
  // further down.
  ASSERT_EQ(behind.wait(), WAIT_OBJECT_0);
  DWORD reply = 0;
  ASSERT_EQ(behind.complete(reply), RPC_S_OK);
  EXPECT_EQ(behind.result.text, L"behind");
  // The gate is still shut: the first call cannot have ended.
  EXPECT_EQ(plx::platform::rpc::wait_for_reply(&blocked, nullptr, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(gate);
  // A state whose wait has timed out can be waited on again, since the time-out did not end the
  // call.
  ASSERT_EQ(plx::platform::rpc::wait_for_reply(&blocked, nullptr, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(RpcAsyncCompleteCall(&blocked, &reply), RPC_S_OK);
  EXPECT_EQ(reply, 0u);
  RpcBindingFree(&binding);
  CloseHandle(gate);
}

TEST_F(RpcRuntime, AWaitForAReplyEndsAtItsTimeOutItsStopOrItsCancelAndTheLateRepliesAreDropped) {
  HANDLE peer = start_peer(L"serve stopped rpc_test_ready");
  handle_t binding = rpc_test::client::bind(L"stopped");
  ASSERT_EQ(rpc_try_except([&] { rpc_test::client::echo(binding, L"warm", {}); }), 0u);
  RPC_ASYNC_STATE never_started{};
  // A state with no call behind it is refused at once and does not count as pending.
  EXPECT_EQ(plx::platform::rpc::wait_for_reply(&never_started, nullptr, 0), WAIT_FAILED);
  ASSERT_TRUE(plx::testing::suspend_hard(peer));
  // Stays 77 through all four cancelled calls up to the check after the last one, as a cancelled
  // completion writes no reply.
  DWORD reply = 77;

  waited_echo timed;
  ASSERT_EQ(timed.start(binding, L"late", {1}), 0u);
  EXPECT_EQ(timed.wait(nullptr, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(timed.complete(reply), RPC_S_ASYNC_CALL_PENDING) << "a wait that ended cancels nothing";
  ASSERT_EQ(RpcAsyncCancelCall(&timed.state, TRUE), RPC_S_OK);
  EXPECT_EQ(timed.complete(reply), RPC_S_CALL_CANCELLED);

  // Two waits with one stop event, one of them reading and the other not: both end once it is signalled
  // and the waits on it are woken, whether they began before or after.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  waited_echo stopped[2];
  DWORD ended[2] = {0, 0};
  std::vector<std::thread> waiting;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(stopped[i].start(binding, L"stopped", {}), 0u);
    // `i` is captured by value because the loop goes on while the threads run. Each thread writes
    // its own element of `ended`, which is read only after the join.
    waiting.emplace_back([&, i] { ended[i] = stopped[i].wait(stop); });
  }
  // The event is set before the waits are woken. A woken wait then finds it signalled, and one
  // that begins later finds it too, because it is manual-reset. In the other order a wait could
  // wake, see nothing and sleep on.
  SetEvent(stop);
  plx::platform::rpc::wake_reply_waits(stop);
  for (auto& t : waiting) t.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ended[i], WAIT_OBJECT_0 + 1) << i;
    // A stopped wait leaves its call pending, so each one is still cancelled and completed before
    // its state goes out of scope.
    ASSERT_EQ(RpcAsyncCancelCall(&stopped[i].state, TRUE), RPC_S_OK);
    EXPECT_EQ(stopped[i].complete(reply), RPC_S_CALL_CANCELLED) << i;
  }

  // Cancelled from another thread, the call ends for the thread that waits for it (reading or not).
  waited_echo cancelled;
  ASSERT_EQ(cancelled.start(binding, L"cancelled", {}), 0u);
  DWORD cancelled_end = 0;
  std::thread waiter([&] { cancelled_end = cancelled.wait(); });
  ASSERT_EQ(RpcAsyncCancelCall(&cancelled.state, TRUE), RPC_S_OK);
  waiter.join();
  // The wait reports the cancel as an ended call, with the same value as for a reply; the
  // completion below tells the two apart.
  EXPECT_EQ(cancelled_end, WAIT_OBJECT_0);
  EXPECT_EQ(cancelled.complete(reply), RPC_S_CALL_CANCELLED);
  EXPECT_EQ(reply, 77u);

  ASSERT_TRUE(plx::testing::resume_hard(peer));
  waited_echo next;
  // After the resume the peer also answers the four calls given up above: one timed out, two
  // stopped and one cancelled. Their replies may not be taken for this one.
  ASSERT_EQ(next.start(binding, L"next", {9}), 0u);
  ASSERT_EQ(next.wait(), WAIT_OBJECT_0);
  ASSERT_EQ(next.complete(reply), RPC_S_OK);
  EXPECT_EQ(next.result.text, L"next") << "the late replies of the ended calls are dropped";
  CloseHandle(stop);
  RpcBindingFree(&binding);
}

TEST_F(RpcRuntime, APeerKilledDuringACallFailsTheCall) {
  // Nothing sets this event. It has to exist all the same, or the block routine would not find it
  // and would return before the kill.
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, L"rpc_test_never");
  HANDLE peer = start_peer(L"serve blocking rpc_test_ready");
  handle_t binding = rpc_test::client::bind(L"blocking");
  std::atomic<unsigned long> code{0};
  std::thread caller([&] { code = rpc_try_except([&] { rpc_test::client::block(binding, L"rpc_test_never"); }); });
  // The peer's handler sets the ready event before it waits.
  ASSERT_EQ(WaitForSingleObject(ready_, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(plx::testing::kill_hard(peer));
  caller.join();
  // A connection lost during a call gives RPC_S_CALL_FAILED, as the call may have run;
  // RPC_S_SERVER_UNAVAILABLE is what a call gets when nobody serves the endpoint.
  EXPECT_EQ(code.load(), static_cast<unsigned long>(RPC_S_CALL_FAILED));
  RpcBindingFree(&binding);
  CloseHandle(never);
}

// Encodes one call to version 1 of the test interface for tests that write to the socket
// themselves. Fields not set here keep the defaults of `call_frame`.
std::vector<std::uint8_t> raw_call(std::uint64_t id, const std::vector<std::uint8_t>& arguments) {
  plx::platform::detail::rpc::call_frame frame;
  frame.call_id = id;
  frame.interface_uuid = rpc_test::k_test_uuid;
  frame.major = 1;
  return plx::platform::detail::rpc::encode_call(frame, arguments);
}

// Two values stand for the lack of a status: 0xFFFFFFFF when no frame could be read, for instance
// because the connection was closed, and 0xFFFFFFFE when a frame came but could not be decoded as
// a reply.
std::uint32_t raw_reply_status(plx::platform::detail::rpc::frame_reader& replies) {
  std::vector<std::uint8_t> body;
  if (!replies.read(body)) return 0xFFFFFFFF;
  plx::platform::detail::rpc::reply_frame reply;
  return plx::platform::detail::rpc::decode_reply(body, reply) ? reply.status : 0xFFFFFFFE;
}

TEST_F(RpcRuntime, GarbageAndLyingCountsEndInBadStubDataOrAClosedConnectionWhileOthersAreServed) {
  start_peer(L"serve raw rpc_test_ready");
  namespace detail = plx::platform::detail::rpc;
  // A string that claims more bytes than the frame holds.
  plx::platform::rpc::wire_writer lying;
  // The 1 marks the string as present and the next value claims 2147483647 bytes, while only four
  // bytes follow. The count has to be checked against the frame before anything is read or
  // allocated by it.
  lying.put_u8(1);
  lying.put_u32(0x7FFFFFFF);
  lying.put_u32(0);
  int fd = detail::connect_endpoint(L"raw");
  ASSERT_GE(fd, 0);
  detail::frame_reader replies(fd);
  // Bad arguments in a well-formed frame cost only the call: it is answered with a status, and the
  // next two calls use the same connection.
  ASSERT_TRUE(detail::write_all(fd, raw_call(1, lying.bytes())));
  EXPECT_EQ(raw_reply_status(replies), static_cast<std::uint32_t>(RPC_X_BAD_STUB_DATA));
  // Left-over bytes after the arguments, and a presence byte that is neither 0 nor 1.
  ASSERT_TRUE(detail::write_all(fd, raw_call(2, {0, 0, 9})));
  EXPECT_EQ(raw_reply_status(replies), static_cast<std::uint32_t>(RPC_X_BAD_STUB_DATA));
  ASSERT_TRUE(detail::write_all(fd, raw_call(3, {7})));
  EXPECT_EQ(raw_reply_status(replies), static_cast<std::uint32_t>(RPC_X_BAD_STUB_DATA));
  ::close(fd);

  // Each row starts with a four-byte length, lowest byte first, so {3, 0, 0, 0} announces three
  // bytes. These rows break the framing itself, so there is no call to answer and the server
  // closes the connection.
  const std::vector<std::vector<std::uint8_t>> garbage = {
      {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3},  // an announced length beyond the limit
      {3, 0, 0, 0, 9, 9, 9},              // a frame of no known kind
      {2, 0, 0, 0, 1, 0},                 // a call too short for its header
  };
  for (const auto& bytes : garbage) {
    // A new connection for each row, as the server has ended the one before.
    fd = detail::connect_endpoint(L"raw");
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(detail::write_all(fd, bytes));
    char c;
    EXPECT_LE(::recv(fd, &c, 1, 0), 0) << "the server closes the connection (a reset when bytes were left unread)";
    ::close(fd);
  }

  // A normal client on the same endpoint shows that the peer survived all of the above.
  handle_t binding = rpc_test::client::bind(L"raw");
  rpc_test::client::echo_result result;
  EXPECT_EQ(rpc_try_except([&] { result = rpc_test::client::echo(binding, L"still", {}); }), 0u);
  EXPECT_EQ(result.text, L"still");
  RpcBindingFree(&binding);
}

TEST(RpcFrames, FramesThatArriveTogetherOrInPiecesAreReadWholeAndInOrderUntilALengthPastTheLimit) {
  namespace detail = plx::platform::detail::rpc;
  // A small frame, one larger than what is read at once, an empty one, and a small one sent in three pieces.
  std::vector<std::vector<std::uint8_t>> bodies = {{1, 2, 3}, std::vector<std::uint8_t>(150000), {}, {7, 8, 9, 10}};
  // A pattern that repeats only every 256 bytes, so a chunk that is lost, doubled or moved changes
  // the content: index 37 holds 259 mod 256, which is 3.
  for (std::size_t i = 0; i < bodies[1].size(); ++i) bodies[1][i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> together;
  // Only the first three bodies; the fourth follows in `pieces`. The length goes lowest byte
  // first: 150000 is 0x000249F0 and is sent as F0 49 02 00.
  for (std::size_t i = 0; i < 3; ++i) {
    const auto size = static_cast<std::uint32_t>(bodies[i].size());
    for (int b = 0; b < 4; ++b) together.push_back(static_cast<std::uint8_t>(size >> (8 * b)));
    together.insert(together.end(), bodies[i].begin(), bodies[i].end());
  }
  // The first cut falls inside the length 4 and the second inside the body {7, 8, 9, 10}. The last
  // piece also holds the start of a further frame, whose length of 0xFFFFFFFF is past the limit.
  const std::vector<std::vector<std::uint8_t>> pieces = {{4, 0}, {0, 0, 7, 8}, {9, 10, 0xFF, 0xFF, 0xFF, 0xFF}};
  // Read as the reader thread does (blocking), or as a waiting caller does: what has arrived is kept without
  // waiting until a frame is ready, and only then read.
  // A caller may first try the socket for a while without sleeping.
  const struct {
    const char* way;
    bool caller;
    bool tries;
  } ways[] = {{"blocking", false, false}, {"as a caller", true, false}, {"as a caller trying first", true, true}};
  for (const auto& way : ways) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::promise<void> first_read;
    // A thread of its own, because a socket's buffer need not hold all 150000 bytes and the write
    // would then block until someone reads.
    std::thread writer([&] {
      detail::write_all(pair[1], together);
      // The pieces only once the reader has taken the first frame, so that they come after what it holds.
      first_read.get_future().wait();
      for (const auto& piece : pieces) detail::write_all(pair[1], piece);
      ::close(pair[1]);
    });
    detail::frame_reader frames(pair[0]);
    const auto next = [&](std::vector<std::uint8_t>& body) {
      while (way.caller && !frames.ready()) {
        if (way.tries && !frames.pull_until(detail::monotonic_ns() + detail::k_reply_spin_ns)) return false;
        // The tries may have completed a frame. Polling without this check could sleep for bytes
        // that are not coming, with the frame already in hand.
        if (frames.ready()) break;
        pollfd readable{pair[0], POLLIN, 0};
        if (::poll(&readable, 1, -1) != 1 || !frames.pull()) return false;
      }
      return frames.read(body);
    };
    std::vector<std::vector<std::uint8_t>> read;
    std::vector<std::uint8_t> body;
    bool released = false;
    while (read.size() < bodies.size() && next(body)) {
      read.push_back(body);
      // Set exactly once, as a promise throws when it is set again. If the loop ends without
      // reading a frame, it is set below instead, or the writer would wait on and the join would
      // hang.
      if (!released) first_read.set_value();
      released = true;
    }
    if (!released) first_read.set_value();
    // Four frames have been taken, so this read meets the length past the limit and has to fail
    // instead of waiting for that many bytes.
    const bool more = next(body);
    writer.join();
    ::close(pair[0]);
    EXPECT_EQ(read, bodies) << way.way;
    EXPECT_FALSE(more) << way.way << ": an announced length past the limit ends the stream";
  }
}

TEST(RpcFrames, TriesThatDoNotPayMakeTheNextWaitsSleepAtOnceTwiceAsManyEachTimeUpToALimit) {
  namespace detail = plx::platform::detail::rpc;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  detail::frame_reader frames(pair[0]);
  // Waits that sleep without trying after one more try that finds nothing in its time.
  const auto skipped_after_a_vain_try = [&] {
    EXPECT_TRUE(frames.may_try());
    // The deadline is the present moment and nothing is ever sent on the pair, so the try finds
    // nothing. It still returns true: only the end of the stream or an error counts as failure.
    EXPECT_TRUE(frames.pull_until(detail::monotonic_ns()));
    int skipped = 0;
    while (!frames.may_try()) ++skipped;
    return skipped;
  };
  // Each count is twice the one before plus one, or 2^n - 1 after the n-th vain try: 1, 3, 7 and
  // so on to 1023 after the tenth. The eleventh would give 2047 but stays at 1023, which is the
  // limit.
  const int expected[] = {1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 1023};
  for (const int count : expected) EXPECT_EQ(skipped_after_a_vain_try(), count);
  EXPECT_FALSE(frames.ready());
  ::close(pair[1]);
  ::close(pair[0]);
}

}  // namespace
