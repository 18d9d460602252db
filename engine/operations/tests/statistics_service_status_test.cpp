// The statistics report's service-status line against the service status peer, a real process answering on
// the machine's RPC under the service's instance name: the colour it answers, the default for another answer,
// and the line left out with the warning when the request fails or is not to be asked.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "engine/operations/tests/operations_fixture.h"
#include "platform/windows.h"
#include "routing/rpc/rpc_module.h"
#include "settings/product/convert/endpoint_names.h"
#include "tests/support/service_status_peer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

namespace rpc = event_routing::rpc;

constexpr char kWarning[] = "Reading ServiceMainStatus binding failed";

class StatisticsServiceStatus : public testing::OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    transport_ = rpc::RpcModuleInterface().Acquire();
    transport_->Initialize({L"statistics_test", rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                           [](std::uint32_t) { return true; }, nullptr);
  }
  void TearDown() override {
    process().SetRpcTransport(nullptr, nullptr);
    transport_->Close(0);
    OperationsTest::TearDown();
  }
  void Run(int start_mode, int operation) {
    Start(start_mode, operation);
    state().product_installed = true;
    PartInfo* program = process().CreatePkgEngine().FindOrCreatePart(L"program");
    program->loaded_installed_version = (25u << 24) | (1u << 16) | 1234u;
    program->installed.version = program->latest.version = (25u << 24) | (1u << 16) | 1240u;
    process().SetRpcTransport(transport_, transport_->GetPrimaryEndpoint());
  }
  // The report's gsMainStatus value, none when the line is left out.
  std::optional<std::wstring> Status() {
    std::vector<std::wstring> lines;
    EXPECT_EQ(process().BuildStatisticsReport(lines), 0);
    std::optional<std::wstring> found;
    for (const std::wstring& line : lines) {
      if (line.rfind(L"gsMainStatus=", 0) != 0) continue;
      EXPECT_FALSE(found) << "one status line";
      found = line.substr(13);
    }
    return found;
  }
  static bool Warned() {
    for (const auto& call : log::testing::calls_snapshot()) {
      if (call.level == log::level::warning && call.text.find(kWarning) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::shared_ptr<rpc::IModule> transport_;
};

TEST_F(StatisticsServiceStatus, TheLineCarriesThePeersColourOrIsLeftOut) {
  // The name the service serves under when it runs: the current instance name of the product.
  const std::wstring service =
      projects::dorad::settings_convert::MakeInstanceEndpoint(rpc::endpoint_kind_global, L"Px", L"Service").name;
  struct Row {
    const char* name;
    int start_mode;
    int operation;
    const char* color;  // the peer's answer; null: no peer runs
    std::optional<std::wstring> line;
    std::size_t requests;
    bool warned;
  };
  const Row rows[] = {
      {"the colour answered", 1, 5, "2", L"2", 1, false},
      {"a colour that is no number", 1, 5, "\"red\"", L"3", 1, false},
      {"an answer without a colour", 1, 5, "null", L"3", 1, false},
      {"the request not handled", 1, 5, "refuse", std::nullopt, 1, true},
      {"no service runs", 1, 5, nullptr, std::nullopt, 0, true},
      {"uninstallation", 1, 6, "2", std::nullopt, 0, false},
      {"start mode 14", 14, 5, "2", std::nullopt, 0, false},
      {"start mode 15", 15, 5, "2", std::nullopt, 0, false},
      {"installation from the installer", 3, 2, "1", L"1", 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Run(row.start_mode, row.operation);
    log::testing::calls().clear();
    std::unique_ptr<plx::testing::service_status_peer> peer;
    if (row.color) {
      peer = std::make_unique<plx::testing::service_status_peer>(machine(), service, row.color);
      ASSERT_TRUE(peer->ready());
    }
    EXPECT_EQ(Status(), row.line);
    EXPECT_EQ(Warned(), row.warned);
    if (peer) {
      const std::vector<std::string>& asked = peer->requests_at_end();
      EXPECT_EQ(asked.size(), row.requests);
      for (const std::string& path : asked) EXPECT_EQ(path, "plx::ServiceMainStatus#get_json");
    }
  }
}

}  // namespace
}  // namespace plx::mervik
