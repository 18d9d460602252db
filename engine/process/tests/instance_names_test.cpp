// The instance names against a transport that answers for the endpoints a test lets run.
#include "engine/process/instance_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/mi/implementations.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

namespace rpc = event_routing::rpc;

// Answers IsEndpointRunning for the names it holds, and records what it was asked.
class ProbeModule final : public mi::Module<rpc::IModule> {
 public:
  unsigned InterfaceVersion() const override { return rpc::IModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "ProbeModule"; }
  void Initialize(const rpc::endpoint_descr&, rpc::RpcEndpointFlags, std::int32_t, rpc::trust_predicate,
                  rpc::session_filter) override {}
  void Close(threading::duration) override {}
  std::shared_ptr<rpc::IRpcEndpoint> GetEndpoint(const rpc::endpoint_descr&) override { return nullptr; }
  std::shared_ptr<rpc::IRpcEndpoint> GetPrimaryEndpoint() override { return nullptr; }
  std::shared_ptr<rpc::IRpcEndpoint> CreateEndpoint(const rpc::endpoint_descr&, rpc::RpcEndpointFlags, std::int32_t,
                                                    std::int32_t, rpc::trust_predicate,
                                                    rpc::session_filter) override {
    return nullptr;
  }
  void BroadcastAdHocEvent(const std::string&, const std::shared_ptr<serialization::IDataHolder>&,
                           const event_routing::routing_parameters&) override {}
  std::uint32_t GetSessionId() override { return 3; }
  bool IsEndpointRunning(const rpc::endpoint_descr& description, std::uint32_t session) override {
    asked.emplace_back(description.name, session);
    for (const std::wstring& name : running) {
      if (name == description.name) return true;
    }
    return false;
  }
  std::vector<rpc::full_endpoint_descr> EnumerateAdHocEndpoints() override { return {}; }

  std::vector<std::wstring> running;
  std::vector<std::pair<std::wstring, std::uint32_t>> asked;
};

class InstanceNames : public plx::testing::machine_test {};

TEST_F(InstanceNames, TheCurrentNameWhenItAnswersElseTheBrandsLegacyName) {
  ProbeModule transport;
  const rpc::endpoint_descr legacy_service = GetServiceInstanceName(transport);
  EXPECT_EQ(legacy_service.name, L"DoradService-FCFB76DC-1ABC-4319-A592-4B0CBD461637");
  EXPECT_EQ(legacy_service.kind, rpc::endpoint_kind_global);
  ASSERT_EQ(transport.asked.size(), 1u);
  const std::wstring current = transport.asked[0].first;
  EXPECT_EQ(transport.asked[0].second, 0u);
  EXPECT_NE(current, legacy_service.name);
  EXPECT_TRUE(current.ends_with(L"PxService-FCFB76DC-1ABC-4319-A592-4B0CBD461637")) << current;

  transport.running = {current};
  EXPECT_EQ(GetServiceInstanceName(transport).name, current);
  EXPECT_EQ(GetToolServiceInstanceName(transport).name, L"DoradToolService-FCFB76DC-1ABC-4319-A592-4B0CBD461637");

  transport.asked.clear();
  const rpc::endpoint_descr ui = GetUiInstanceName(transport);
  EXPECT_EQ(ui.name, L"DoradUI-FCFB76DC-1ABC-4319-A592-4B0CBD461637");
  EXPECT_EQ(ui.kind, rpc::endpoint_kind_per_session);
  ASSERT_EQ(transport.asked.size(), 1u);
  EXPECT_EQ(transport.asked[0].second, 3u) << "probed in the transport's session";
  EXPECT_TRUE(transport.asked[0].first.ends_with(L"PxUI-FCFB76DC-1ABC-4319-A592-4B0CBD461637"));
}

}  // namespace
}  // namespace plx::mervik
