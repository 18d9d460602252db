// The event-routing adapter across processes of one machine: the routing peer answers a binary request with
// the error block of its failing handler, receives an ad-hoc JSON event on its "rpc_adhoc" routing, and its
// request to this process is handled under its own token when the handler impersonates the sender.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "remote/kyrn/adapters/event_routing_impl.h"
#include "routing/rpc/rpc_module.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace plx::adapters {
namespace {

namespace rpc = event_routing::rpc;

class routing_peer {
 public:
  routing_peer(const plx::testing::temp_machine& machine, const std::wstring& handlers) {
    const std::filesystem::path image = machine.host_c("Program Files/Test/routing_peer.exe");
    if (!std::filesystem::exists(image)) plx::testing::install_peer(image, "routing_peer");
    started_ = plx::testing::start_piped_program(L"\"C:\\Program Files\\Test\\routing_peer.exe\" kyrn_peer kyrn_test " +
                                                 handlers);
    const std::vector<std::string> first = next("ready");
    ready_ = first.size() == 2 && first[1] == std::to_string(started_.process.dwProcessId);
  }
  ~routing_peer() {
    if (started_.process.hProcess) {
      send("exit");
      WaitForSingleObject(started_.process.hProcess, INFINITE);
      CloseHandle(started_.process.hProcess);
    }
    CloseHandle(started_.input);
    CloseHandle(started_.output);
  }
  bool ready() const { return ready_; }
  void send(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(started_.input, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  }
  // The next line that starts with `word`; other lines on the way are kept.
  std::vector<std::string> next(const std::string& word) {
    for (;;) {
      std::vector<std::string> fields = plx::testing::read_tab_fields(started_.output);
      if (fields.empty()) {
        ADD_FAILURE() << "the peer ended before \"" << word << "\"";
        return {};
      }
      if (fields[0] == word) return fields;
      seen_.push_back(fields);
    }
  }

 private:
  plx::testing::piped_program started_;
  bool ready_ = false;
  std::vector<std::vector<std::string>> seen_;
};

class RoutingProcesses : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    transport = rpc::RpcModuleInterface().Acquire();
    transport->Initialize({L"kyrn_test", rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                          [](std::uint32_t) { return true; }, nullptr);
    const rpc::target_sessions any_session = [](rpc::notification_type, const std::string&,
                                                const RoutingParameters&) { return std::vector<std::uint32_t>{0}; };
    transport->GetPrimaryEndpoint()->ResendTo("kyrn.peer.*", {L"kyrn_peer", rpc::endpoint_kind_global, {}},
                                              any_session);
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

TEST_F(RoutingProcesses, AHandlerImpersonatingThePeerActsWithThePeersTokenAndOnlyWhileTheCookieLives) {
  std::string user_inside;
  std::string user_after;
  const auto thread_user = [] {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return std::string("none");
    CloseHandle(token);
    return std::string("token");
  };
  const Cookie whoami = adapter.AddJsonRequestHandler(
      "kyrn.test.whoami", [&](const Json::Value&, const RoutingParameters& parameters) {
        {
          const Cookie as_sender = adapter.ImpersonateSender(parameters);
          user_inside = thread_user();
        }
        user_after = thread_user();
        return Json::Value(parameters.count("rpc_impersonation_token") != 0);
      });
  routing_peer peer(machine(), L"");
  ASSERT_TRUE(peer.ready());
  peer.send("json\tkyrn.test.whoami\t{}");
  EXPECT_EQ(peer.next("answer"), (std::vector<std::string>{"answer", "true"}));
  EXPECT_EQ(user_inside, "token");
  EXPECT_EQ(user_after, "none");
}

}  // namespace
}  // namespace plx::adapters
