// The settings client and server in two processes of one machine over the RPC transport: a server peer
// (mode 13) with its data folder C:\Server and a client peer (mode 10) with C:\Client, so that every answer
// shows whose stores gave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/log/tests/recording_logger.h"
#include "framework/settings/src/property/tests/module_fixture.h"
#include "framework/settings/src/property/tests/settings_peer_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::testing::settings_peer;
using plx::settings::testing::write_file;

constexpr std::uint32_t k_server = 13;
constexpr std::uint32_t k_client = 10;
constexpr const char* k_size = "pxcfg://settings/Common/LogMaxSize";
constexpr const char* k_not_available = "Server is not available, trying to read property from local store";
constexpr const char* k_established = "Server connection established";

class SettingsProcesses : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    CreateDirectoryW(L"C:\\Server", nullptr);
    CreateDirectoryW(L"C:\\Client", nullptr);
    write_file(L"C:\\Server\\settings.ini", "[Common]\r\nLogMaxSize=7000\r\nA=1\r\n");
    write_file(L"C:\\Client\\settings.ini", "[Common]\r\nLogMaxSize=1000\r\nA=2\r\n");
  }

  // The text of a file of the machine's drive C.
  std::string file_text(const std::string& relative) {
    std::ifstream in(machine().host_c(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A server and a client that delegates to it.
  struct pair {
    settings_peer server;
    settings_peer client;
  };
  std::unique_ptr<pair> start_pair() {
    auto peers = std::unique_ptr<pair>(new pair{{machine(), k_server, L"C:\\Server", L"settings-server"},
                                                {machine(), k_client, L"C:\\Client", L"settings-client", L"settings-server"}});
    EXPECT_TRUE(peers->server.ready());
    EXPECT_TRUE(peers->client.ready());
    return peers;
  }
};

TEST_F(SettingsProcesses, EachPeerAnswersFromItsOwnFolderWhenNoServerIsThere) {
  settings_peer client(machine(), k_client, L"C:\\Client", L"settings-client", L"settings-server");
  ASSERT_TRUE(client.ready());
  std::string value;
  EXPECT_EQ(client.read("int32", "pxcfg://settings/Common/LogMaxSize", &value), 0);
  EXPECT_EQ(value, "1000");
  EXPECT_EQ(client.logged("Server is not available, trying to read property from local store"), 1u);

  settings_peer server(machine(), k_server, L"C:\\Server", L"settings-server");
  ASSERT_TRUE(server.ready());
  EXPECT_EQ(server.read("int32", "pxcfg://settings/Common/LogMaxSize", &value), 0);
  EXPECT_EQ(value, "7000");
  EXPECT_EQ(server.logged("Server is not available"), 0u);
}

TEST_F(SettingsProcesses, TheClientReadsWritesDeletesAndEnumeratesTheServersStores) {
  auto peers = start_pair();
  settings_peer& client = peers->client;
  std::string value;
  EXPECT_EQ(client.read("int32", k_size, &value), 0);
  EXPECT_EQ(value, "7000") << "the server's settings.ini, not the client's";
  EXPECT_EQ(client.write("string", "pxcfg://settings/Common/B", "from the client"), 0);
  EXPECT_EQ(client.remove("pxcfg://settings/Common/A"), 0);
  const std::string server_file = file_text("Server/settings.ini");
  EXPECT_NE(server_file.find("B=from the client"), std::string::npos) << server_file;
  EXPECT_EQ(server_file.find("A=1"), std::string::npos) << server_file;
  EXPECT_EQ(file_text("Client/settings.ini"), "[Common]\r\nLogMaxSize=1000\r\nA=2\r\n") << "the client's own is untouched";
  std::vector<std::string> found;
  EXPECT_EQ(client.enumerate("pxcfg://settings/Common", &found), 0);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"pxcfg://settings/Common/B", "pxcfg://settings/Common/LogMaxSize"}));

  // A boolean arrives as a boolean.
  EXPECT_EQ(client.write("bool", "mem://m/S/Flag", "true"), 0);
  EXPECT_EQ(peers->server.raw("mem://m/S/Flag"), "Variant(bool: true)");
  EXPECT_EQ(client.raw("mem://m/S/Flag"), "-");
  EXPECT_EQ(client.logged(k_not_available), 0u);
  EXPECT_EQ(client.logged("Unable to delegate"), 0u);
}

TEST_F(SettingsProcesses, TheServersHandlersNarrowUnsignedValuesAndRefuseEmptyOnes) {
  auto peers = start_pair();
  EXPECT_EQ(peers->client.write("uint32", "mem://m/S/N", "2147483647"), 0);
  EXPECT_EQ(peers->server.raw("mem://m/S/N"), "Variant(int32_t: 2147483647)");
  EXPECT_EQ(peers->client.write("empty", "mem://m/S/E"), 87);
  EXPECT_EQ(peers->server.raw("mem://m/S/E"), "-");
  // 2147483648 fails as a request: the client's framework error sends the write to its own store.
  EXPECT_EQ(peers->client.write("uint32", "mem://m/S/Big", "2147483648"), 0);
  EXPECT_EQ(peers->server.raw("mem://m/S/Big"), "-");
  EXPECT_EQ(peers->client.logged("Unable to delegate WriteProperty over ER, local fallback will be attempted"), 1u);
}

// Another process may use only plain locations, never ini://, and may not change registry:// values; the
// server's own process keeps every scheme.
TEST_F(SettingsProcesses, TheClientIsRefusedPathsOutsideTheStoresWhileTheServerKeepsThem) {
  write_file(L"C:\\outside.ini", "[S]\r\nK=kept\r\n");  // its ini:// location is the path in Base64
  auto peers = start_pair();
  settings_peer& server = peers->server;
  settings_peer& client = peers->client;
  const std::string registry = "registry://ControlSet/Services\\Tolvar/Start";
  ASSERT_EQ(server.write("int32", registry, "2"), 0);

  EXPECT_EQ(client.write("int32", registry, "4"), 5);
  EXPECT_EQ(client.remove(registry), 5);
  std::string value;
  EXPECT_EQ(server.read("int32", registry, &value), 0);
  EXPECT_EQ(value, "2") << "the key is as it was";
  EXPECT_EQ(client.read("int32", registry, &value), 0) << "reading stays allowed";
  EXPECT_EQ(value, "2");
  EXPECT_EQ(client.read("string", "ini://Qzpcb3V0c2lkZS5pbmk/S/K"), 5);
  std::vector<std::string> found;
  EXPECT_EQ(client.enumerate("ini://Qzpcb3V0c2lkZS5pbmk/S", &found), 5);
  EXPECT_TRUE(found.empty()) << "code 5 appends nothing";
  EXPECT_EQ(client.write("int32", "pxcfg://..\\..\\x/S/K", "1"), 5);
  EXPECT_EQ(client.read("int32", "pxcfg://..\\..\\x/S/K"), 5);
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("x.ini")));

  EXPECT_EQ(server.write("int32", registry, "4"), 0);
  EXPECT_EQ(server.read("string", "ini://Qzpcb3V0c2lkZS5pbmk/S/K", &value), 0);
  EXPECT_EQ(value, "kept");
}

TEST_F(SettingsProcesses, SecretValuesOfTheClientAreMaskedInTheServersAccessLog) {
  auto peers = start_pair();
  peers->server.ask({"logging"}, "logging");
  EXPECT_EQ(peers->client.write("string", "pxcfg://settings/Common/UpdateToken", "t0ps3cret"), 0);
  std::string value;
  EXPECT_EQ(peers->client.read("string", "pxcfg://settings/Common/UpdateToken", &value), 0);
  EXPECT_EQ(value, "t0ps3cret");
  peers->server.sync();
  EXPECT_GE(peers->server.logged("Key: 'UpdateToken', Value: Variant(wstring: ***)"), 1u);
  EXPECT_EQ(peers->server.logged("t0ps3cret"), 0u);
}

TEST_F(SettingsProcesses, AKilledServerSendsTheClientToItsOwnStoresUntilItStartsAgain) {
  auto server = std::make_unique<settings_peer>(machine(), k_server, L"C:\\Server", L"settings-server");
  settings_peer client(machine(), k_client, L"C:\\Client", L"settings-client", L"settings-server");
  ASSERT_TRUE(server->ready() && client.ready());
  std::string value;
  EXPECT_EQ(client.read("int32", k_size, &value), 0);
  EXPECT_EQ(value, "7000");

  ASSERT_TRUE(server->kill());
  server.reset();
  EXPECT_EQ(client.read("int32", k_size, &value), 0);
  EXPECT_EQ(value, "1000") << "its own stores answer";
  EXPECT_EQ(client.read("int32", k_size, &value), 0);
  EXPECT_EQ(client.logged(k_not_available), 1u) << "once per outage";
  EXPECT_EQ(client.write("string", "pxcfg://settings/Common/B", "local"), 0);
  EXPECT_NE(file_text("Client/settings.ini").find("B=local"), std::string::npos);
  EXPECT_EQ(client.logged("Unable to delegate"), 0u) << "a write that no server takes is written silently";
  EXPECT_EQ(client.logged(k_established), 0u);

  server = std::make_unique<settings_peer>(machine(), k_server, L"C:\\Server", L"settings-server");
  ASSERT_TRUE(server->ready());
  // The server's start reaches the client's endpoint, which asks it again for the settings events; then the
  // client's announcement makes the server say it is ready.
  client.wait_for_event("rpc_adhoc", "event_routing.rpc.endpoint.initialized", "settings-server");
  client.sync();
  client.ask({"announce"}, "announced");
  client.wait_for_event("main", "app.settings.ServerReady");
  EXPECT_EQ(client.read("int32", k_size, &value), 0);
  EXPECT_EQ(value, "7000");
  EXPECT_EQ(client.logged(k_established), 1u);
  EXPECT_EQ(client.read("int32", k_size, &value), 0);
  EXPECT_EQ(client.logged(k_established), 1u);
  EXPECT_EQ(client.logged(k_not_available), 1u);
}

// The handlers live while the server's mode is a server: 11 drops them (the client answers itself), 13
// brings them back.
TEST_F(SettingsProcesses, TheServersModeDecidesWhetherItsHandlersAnswer) {
  auto peers = start_pair();
  std::string value;
  peers->server.ask({"mode", "11"}, "mode");
  EXPECT_EQ(peers->client.read("int32", k_size, &value), 0);
  EXPECT_EQ(value, "1000");
  EXPECT_EQ(peers->client.logged(k_not_available), 1u);
  peers->server.ask({"mode", "13"}, "mode");
  EXPECT_EQ(peers->client.read("int32", k_size, &value), 0);
  EXPECT_EQ(value, "7000");
  EXPECT_EQ(peers->client.logged(k_established), 1u);
}

}  // namespace
