// The settings client and server in two processes of one machine over the RPC transport: a server peer
// (mode 13) with its data folder C:\Server and a client peer (mode 10) with C:\Client, so that every answer
// shows whose stores gave it.
#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "framework/settings/src/property/tests/module_fixture.h"
#include "framework/settings/src/property/tests/settings_peer_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::testing::settings_peer;
using plx::settings::testing::write_file;

constexpr std::uint32_t k_server = 13;
constexpr std::uint32_t k_client = 10;

class SettingsProcesses : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    CreateDirectoryW(L"C:\\Server", nullptr);
    CreateDirectoryW(L"C:\\Client", nullptr);
    write_file(L"C:\\Server\\settings.ini", "[Common]\r\nLogMaxSize=7000\r\nA=1\r\n");
    write_file(L"C:\\Client\\settings.ini", "[Common]\r\nLogMaxSize=1000\r\nA=2\r\n");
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

}  // namespace
