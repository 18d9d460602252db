// Change subscriptions across processes: a client peer (mode 10, C:\Client) subscribes, the server peer
// (mode 13, C:\Server) owns the stores, and this test process, a third one, writes the server's
// settings.ini. The server's lists are asked for before a change is made, so that no change races the
// announcement that makes the server broadcast it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "base/log/tests/recording_logger.h"
#include "framework/settings/src/property/event_payloads.h"
#include "framework/settings/src/property/tests/module_fixture.h"
#include "framework/settings/src/property/tests/settings_peer_fixture.h"
#include "routing/client/client.h"
#include "routing/rpc/rpc_module.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::testing::peer_line;
using plx::settings::testing::settings_peer;
using plx::settings::testing::write_file;
namespace rpc = plx::event_routing::rpc;

constexpr std::uint32_t k_server = 13;
constexpr std::uint32_t k_client = 10;
const std::string k_common = "pxcfg://settings/Common";

class SettingsSubscriptions : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    CreateDirectoryW(L"C:\\Server", nullptr);
    CreateDirectoryW(L"C:\\Client", nullptr);
    write_file(L"C:\\Server\\settings.ini", "[Common]\r\nA=1\r\n[Other]\r\nX=1\r\n");
    write_file(L"C:\\Client\\settings.ini", "[Common]\r\nA=2\r\n");
  }

  // Waits until the server's notification list of that flavour covers the path (announcements travel on
  // their own; each question is a round trip to the server peer).
  static void await_watching(settings_peer& server, const std::string& path, int wish) {
    while (server.watching(path) < wish) {
    }
  }
  static std::string subscribe(settings_peer& client, const std::string& command, const std::string& path) {
    const peer_line got = client.ask({command, path}, "subscribed");
    return got.size() > 1 ? got[1] : "";
  }
  // The change lines of one subscription.
  static std::vector<peer_line> of(const std::vector<peer_line>& changes, const std::string& id) {
    std::vector<peer_line> out;
    for (const peer_line& line : changes) {
      if (line.size() > 1 && line[1] == id) out.push_back(line);
    }
    return out;
  }
};

TEST_F(SettingsSubscriptions, TheServersChangesReachTheMatchingSubscriptionsOfAClient) {
  settings_peer server(machine(), k_server, L"C:\\Server", L"settings-server");
  ASSERT_TRUE(server.ready());
  settings_peer client(machine(), k_client, L"C:\\Client", L"settings-client", L"settings-server");
  ASSERT_TRUE(client.ready());
  const std::string value = subscribe(client, "subscribe-value", k_common);
  const std::string text = subscribe(client, "subscribe", k_common + "/A");
  await_watching(server, k_common + "/A", 2);
  await_watching(server, k_common + "/A", 1);

  // Another section first: the server broadcasts nothing for it, so the first lines to come are Common/A's.
  write_file(L"C:\\Server\\settings.ini", "[Common]\r\nA=1\r\n[Other]\r\nX=2\r\n");
  write_file(L"C:\\Server\\settings.ini", "[Common]\r\nA=5\r\n[Other]\r\nX=2\r\n");
  const auto& changes = client.wait_for_changes(2);
  client.sync();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(of(changes, value), (std::vector<peer_line>{{"changed-value", value, k_common + "/A", "Variant(int32: 5)"}}))
      << "the new value as the server's store reads it";
  EXPECT_EQ(of(changes, text), (std::vector<peer_line>{{"changed", text, k_common + "/A"}}));

  // A released subscription hears nothing more; the other one still does.
  client.ask({"unsubscribe", value}, "unsubscribed");
  write_file(L"C:\\Server\\settings.ini", "[Common]\r\nA=6\r\n[Other]\r\nX=2\r\n");
  client.wait_for_changes(3);
  client.sync();
  EXPECT_EQ(of(client.changes(), value).size(), 1u);
  EXPECT_EQ(of(client.changes(), text).size(), 2u);
}

TEST_F(SettingsSubscriptions, AfterAServerRestartTheServersChangesReachTheSubscriptionsAgain) {
  auto server = std::make_unique<settings_peer>(machine(), k_server, L"C:\\Server", L"settings-server");
  ASSERT_TRUE(server->ready());
  settings_peer client(machine(), k_client, L"C:\\Client", L"settings-client", L"settings-server");
  ASSERT_TRUE(client.ready());
  const std::string value = subscribe(client, "subscribe-value", k_common);
  await_watching(*server, k_common + "/A", 2);
  ASSERT_TRUE(server->kill());

  // The new server knows no paths until the client, told that it is ready, announces them again.
  server = std::make_unique<settings_peer>(machine(), k_server, L"C:\\Server", L"settings-server");
  ASSERT_TRUE(server->ready());
  await_watching(*server, k_common + "/A", 2);
  write_file(L"C:\\Server\\settings.ini", "[Common]\r\nA=8\r\n[Other]\r\nX=1\r\n");
  const auto& changes = client.wait_for_changes(1);
  EXPECT_EQ(changes[0], (peer_line{"changed-value", value, k_common + "/A", "Variant(int32: 8)"}));
}

// This process stands in for the server: the client's announcements arrive here.
class announcements {
 public:
  void add(const std::string& event, std::size_t paths) {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      seen_.push_back(event + " " + std::to_string(paths));
    }
    arrived_.notify_all();
  }
  std::vector<std::string> wait_for(std::size_t n) {
    std::unique_lock<std::mutex> guard(lock_);
    arrived_.wait(guard, [&] { return seen_.size() >= n; });
    std::vector<std::string> sorted = seen_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::string> seen_;
};

TEST_F(SettingsSubscriptions, AClientWithEmptyListsStillSendsBothAnnouncements) {
  plx::settings::EnsureEventPayloadRegistered<plx::settings::AnnounceTuple>();
  announcements seen;
  std::vector<plx::event_routing::cookie_ptr> handlers;
  for (const char* event :
       {"app.settings.AnnounceRegisteredNotifications", "app.settings.AnnounceRegisteredNotifications2"}) {
    handlers.push_back(plx::event_routing::RegisterEventHandler(
        event,
        [&seen, name = std::string(event)](const std::string&, const plx::event_routing::const_data_ptr& data,
                                           const plx::event_routing::routing_parameters&) {
          const auto paths = plx::settings::ReadEventPayload<plx::settings::AnnounceTuple>(data);
          seen.add(name, paths ? std::get<0>(*paths).size() : 99);
        },
        "test: a client's announcements"));
  }
  const auto transport = rpc::RpcModuleInterface().Acquire();
  transport->Initialize(rpc::endpoint_descr{L"settings-server", rpc::endpoint_kind_global, {}},
                        rpc::RpcEndpointFlags::none, 0, [](std::uint32_t) { return true; }, nullptr);
  {
    // Its endpoint's start makes the client announce its (empty) lists.
    settings_peer client(machine(), k_client, L"C:\\Client", L"settings-client", L"settings-server");
    ASSERT_TRUE(client.ready());
    EXPECT_EQ(seen.wait_for(2), (std::vector<std::string>{"app.settings.AnnounceRegisteredNotifications 0",
                                                          "app.settings.AnnounceRegisteredNotifications2 0"}));
  }
  transport->Close(plx::threading::infinite);
  handlers.clear();
}

}  // namespace
