// The event-routing adapter across processes of one machine: the routing peer answers a binary request with
// the error block of its failing handler, receives an ad-hoc JSON event on its "rpc_adhoc" routing, and its
// request to this process, made as a standard user, is handled as that user while the handler impersonates it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"
#include "remote/kyrn/adapters/event_routing_impl.h"
#include "remote/kyrn/tests/peers/peer_transport.h"
#include "remote/kyrn/tests/fixtures/peer_process.h"
#include "tests/support/machine_fixture.h"

namespace plx::adapters {
namespace {

namespace rpc = event_routing::rpc;

// The routing peer, whose primary endpoint is "kyrn_peer" and which sends "kyrn.test.*" to this process.
class routing_peer : public kyrn::testing::peer_process {
 public:
  routing_peer(const plx::testing::temp_machine& machine, const std::wstring& handlers, HANDLE token = nullptr)
      : peer_process(machine, "routing_peer", L"kyrn_peer kyrn_test " + handlers, token) {}
};

class RoutingProcesses : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    transport = kyrn::testing::start_peer_transport({L"kyrn_test", rpc::endpoint_kind_global, {}});
    transport->GetPrimaryEndpoint()->ResendTo("kyrn.peer.*", {L"kyrn_peer", rpc::endpoint_kind_global, {}},
                                              kyrn::testing::session_zero());
  }
  void TearDown() override {
    transport->Close(0);
    machine_test::TearDown();
  }
  std::shared_ptr<rpc::IModule> transport;
  EventRoutingImpl adapter;
};

TEST_F(RoutingProcesses, APeersFailingBinaryHandlerAnswersTheErrorBlockAndAdHocEventsReachIt) {
  routing_peer peer(machine(), L"bin-throw:kyrn.peer.fail:5:x");
  ASSERT_TRUE(peer.ready());
  Bytes error;
  EXPECT_TRUE(adapter.SendBinRequest("kyrn.peer.fail", {1, 2}, error).empty());
  EXPECT_EQ(error, (Bytes{0x73, 0x45, 0x83, 0x09, 0x05, 0x00, 0x00, 0x00, 0x78}));
  EXPECT_EQ(peer.next("received"), (std::vector<std::string>{"received", "bin", "kyrn.peer.fail", "0102", "-"}));

  Json::Value data(Json::objectValue);
  data["adhoc"] = 1;
  adapter.SendAdHocJsonEvent("kyrn.adhoc", data, {});
  EXPECT_EQ(peer.next("event"), (std::vector<std::string>{"event", "rpc_adhoc", "{\"adhoc\":1}"}));
}

// This process runs as the system; the peer as Bob, a standard user logged on in session 1.
class RoutingProcessesAsUser : public RoutingProcesses {
 protected:
  static constexpr const char* k_bob = "S-1-5-21-3623811015-3361044348-30300820-1003";
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    Json::Value bob;
    bob["name"] = "Bob";
    bob["sid"] = k_bob;
    bob["is_admin"] = false;
    Json::Value session;
    session["id"] = 1;
    session["user"] = "Bob";
    p.document["run_as"] = "system";
    p.document["accounts"].append(bob);
    p.document["sessions"].append(session);
    return p;
  }
};

// The user of the calling thread's token, or "none" when the thread has no token.
std::string thread_user() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return "none";
  std::uint8_t buffer[256] = {};
  DWORD size = 0;
  std::string user = "unreadable";
  if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) {
    LPWSTR sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
      user = std::string(sid, sid + std::wcslen(sid));
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return user;
}

TEST_F(RoutingProcessesAsUser, AHandlerImpersonatingThePeerActsAsItsUserOnlyWhileTheCookieLives) {
  std::string before;
  std::string inside;
  std::string after;
  const Cookie whoami = adapter.AddJsonRequestHandler(
      "kyrn.test.whoami", [&](const Json::Value&, const RoutingParameters& parameters) {
        before = thread_user();
        {
          const Cookie as_sender = adapter.ImpersonateSender(parameters);
          inside = thread_user();
        }
        after = thread_user();
        return Json::Value(true);
      });
  HANDLE bob = nullptr;
  ASSERT_TRUE(WTSQueryUserToken(1, &bob)) << GetLastError();
  routing_peer peer(machine(), L"", bob);
  CloseHandle(bob);
  ASSERT_TRUE(peer.ready());
  peer.send("json\tkyrn.test.whoami\t{}");
  EXPECT_EQ(peer.next("answer"), (std::vector<std::string>{"answer", "true"}));
  EXPECT_EQ(before, "none");
  EXPECT_EQ(inside, k_bob);
  EXPECT_EQ(after, "none");
}

}  // namespace
}  // namespace plx::adapters
