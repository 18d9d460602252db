// Change subscriptions across processes: a client peer (mode 10, C:\Client) subscribes, the server peer
// (mode 13, C:\Server) owns the stores, and this test process, a third one, writes the server's
// settings.ini. The server's lists are asked for before a change is made, so that no change races the
// announcement that makes the server broadcast it.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "base/log/tests/recording_logger.h"
#include "framework/settings/src/property/tests/module_fixture.h"
#include "framework/settings/src/property/tests/settings_peer_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::testing::peer_line;
using plx::settings::testing::settings_peer;
using plx::settings::testing::write_file;

constexpr std::uint32_t k_server = 13;
constexpr std::uint32_t k_client = 10;
const std::string k_common = "pxcfg://settings/Common";

// The third process's write of the server's settings file. The server's store may hold a lock on the file
// while it reads it, which fails a write then; the write is made again until the file takes it whole (it is
// never truncated before, so the server never sees a file without its keys).
void write_server_settings(const std::string& text) {
  for (;;) {
    const HANDLE file = CreateFileW(L"C:\\Server\\settings.ini", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    DWORD written = 0;
    const bool done = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                      written == text.size() && SetEndOfFile(file);
    CloseHandle(file);
    if (done) return;
  }
}

class SettingsSubscriptions : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    CreateDirectoryW(L"C:\\Server", nullptr);
    CreateDirectoryW(L"C:\\Client", nullptr);
    write_file(L"C:\\Server\\settings.ini", "[Common]\r\nA=1\r\n[Other]\r\nX=1\r\n");
    write_file(L"C:\\Client\\settings.ini", "[Common]\r\nA=2\r\n");
  }

  // Waits until the server's notification list of that flavour covers the path. The transport may lose an
  // event sent while the client's connection to the server is still being made, so the client announces its
  // lists again (as on a new endpoint) until the server has them.
  static void await_watching(settings_peer& server, settings_peer& client, const std::string& path, int wish) {
    while (server.watching(path) < wish) client.ask({"announce"}, "announced");
  }
  // The server's settings store is opened (and its file watched) by its first read.
  static void open_settings(settings_peer& server) {
    std::string value;
    EXPECT_EQ(server.read("int32", k_common + "/A", &value), 0);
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
  open_settings(server);
  settings_peer client(machine(), k_client, L"C:\\Client", L"settings-client", L"settings-server");
  ASSERT_TRUE(client.ready());
  const std::string value = subscribe(client, "subscribe-value", k_common);
  const std::string text = subscribe(client, "subscribe", k_common + "/A");
  await_watching(server, client, k_common + "/A", 2);

  // Another section first: the server broadcasts nothing for it, so the first lines to come are Common/A's.
  write_server_settings("[Common]\r\nA=1\r\n[Other]\r\nX=2\r\n");
  write_server_settings("[Common]\r\nA=5\r\n[Other]\r\nX=2\r\n");
  const auto& changes = client.wait_for_changes(2);
  client.sync();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(of(changes, value), (std::vector<peer_line>{{"changed-value", value, k_common + "/A", "Variant(wstring: '5')"}}))
      << "the new value as the server's store holds it: INI values are texts";
  EXPECT_EQ(of(changes, text), (std::vector<peer_line>{{"changed", text, k_common + "/A"}}));

  // A released subscription hears nothing more; the other one still does.
  client.ask({"unsubscribe", value}, "unsubscribed");
  write_server_settings("[Common]\r\nA=6\r\n[Other]\r\nX=2\r\n");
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
  await_watching(*server, client, k_common + "/A", 2);
  server->sync();
  ASSERT_TRUE(server->kill());

  // The new server knows no paths until the client, told that it is ready, announces them again.
  server = std::make_unique<settings_peer>(machine(), k_server, L"C:\\Server", L"settings-server");
  ASSERT_TRUE(server->ready());
  open_settings(*server);
  await_watching(*server, client, k_common + "/A", 2);
  write_server_settings("[Common]\r\nA=8\r\n[Other]\r\nX=1\r\n");
  const auto& changes = client.wait_for_changes(1);
  EXPECT_EQ(changes[0], (peer_line{"changed-value", value, k_common + "/A", "Variant(wstring: '8')"}));
}

TEST_F(SettingsSubscriptions, AClientWithEmptyListsStillSendsBothAnnouncements) {
  settings_peer server(machine(), k_server, L"C:\\Server", L"settings-server");
  ASSERT_TRUE(server.ready());
  for (const char* event :
       {"app.settings.AnnounceRegisteredNotifications", "app.settings.AnnounceRegisteredNotifications2"}) {
    server.ask({"hear", event}, "hearing");
  }
  settings_peer client(machine(), k_client, L"C:\\Client", L"settings-client", L"settings-server");
  ASSERT_TRUE(client.ready());
  // Its endpoint's start makes the client announce; it announces again (as on a new endpoint) while the
  // transport may still lose what it sends before its connection is made.
  const auto distinct = [&] {
    std::vector<peer_line> lines = server.heard();
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
  };
  for (server.sync(); distinct().size() < 2; server.sync()) client.ask({"announce"}, "announced");
  EXPECT_EQ(distinct(), (std::vector<peer_line>{{"heard", "app.settings.AnnounceRegisteredNotifications", "0"},
                                                {"heard", "app.settings.AnnounceRegisteredNotifications2", "0"}}));
}

}  // namespace
