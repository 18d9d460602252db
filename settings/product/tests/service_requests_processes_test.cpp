// The three settings requests against the product's service as a real process: resent from this process's
// bus to the service's primary endpoint, answered by its settings module with the same path rules as the
// settings interface, and aborted once nobody answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "routing/rpc/generic_event_sender.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/rpc_module.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "settings/product/convert/endpoint_names.h"
#include "settings/product/service/service_requests.h"
#include "settings/product/tests/service_peer_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace av = plx::projects::settings_av::rpc;
namespace rpc = plx::event_routing::rpc;
using plx::settings::ConfigurationStore;

class ServiceRequestsAcrossProcesses : public plx::testing::service_peer_test {
 protected:
  void SetUp() override {
    service_peer_test::SetUp();
    rpc::RpcModuleInterface().Acquire()->Initialize({L"settings client", rpc::endpoint_kind_global, {}},
                                                    rpc::RpcEndpointFlags::none, 0, rpc::testing::TrustAll(),
                                                    nullptr);
    // What the client's program sets up: the requests go on to the product's service.
    rpc::GetPrimaryEndpoint()->ResendRequestsTo(
        "plx.pxsm.settings.*", plx::projects::dorad::settings_convert::GetPxServiceEndpoint(),
        [](rpc::notification_type, const std::string&, const plx::event_routing::routing_parameters&) {
          return std::vector<std::uint32_t>{0};
        });
  }
  void TearDown() override {
    rpc::RpcModuleInterface().Acquire()->Close(0);
    rpc::impl::GetModule().ReleaseRegistrations();
    service_peer_test::TearDown();
  }
};

TEST_F(ServiceRequestsAcrossProcesses, BlobsAndListingsReachTheServicesStoresUnderItsPathRules) {
  HANDLE service = serve();
  ASSERT_TRUE(service);
  EXPECT_EQ(av::SendSetPropertyBlob(ConfigurationStore, L"settings", L"Common", L"Blob", {1, 2, 3}), 0);
  av::Blob blob{9};
  EXPECT_EQ(av::SendGetPropertyBlob(ConfigurationStore, L"settings", L"Common", L"Blob", blob), 0);
  EXPECT_EQ(blob, (av::Blob{1, 2, 3}));
  blob = {9};
  EXPECT_EQ(av::SendGetPropertyBlob(ConfigurationStore, L"settings", L"Common", L"Missing", blob), 3);
  EXPECT_EQ(blob, (av::Blob{9})) << "an answer without a blob leaves the caller's";

  av::WStringList paths{L"held"};
  EXPECT_EQ(av::SendEnumerateProperties(ConfigurationStore, L"settings", L"Common", paths), 0);
  EXPECT_EQ(paths, (av::WStringList{L"pxcfg://settings/Common/Blob"}));

  // Another process may only read below registry:// and never name an INI file.
  EXPECT_EQ(av::SendSetPropertyBlob(ConfigurationStore, L"registry://HKEY_LOCAL_MACHINE\\SOFTWARE\\X", L"S", L"K",
                                    {1}),
            5);
  EXPECT_EQ(av::SendSetPropertyBlob(ConfigurationStore, L"ini://C:\\x.ini", L"S", L"K", {1}), 5);
  EXPECT_EQ(av::SendGetPropertyBlob(ConfigurationStore, L"settings", L"Common", L"Blob", blob), 0);
  EXPECT_EQ(blob, (av::Blob{1, 2, 3}));
  EXPECT_EQ(opened(), 0) << "the requests take no context";

  ASSERT_TRUE(plx::testing::kill_hard(service));
  EXPECT_EQ(av::SendSetPropertyBlob(ConfigurationStore, L"settings", L"Common", L"Blob", {4}), av::k_request_aborted);
  EXPECT_NE(GetLastError(), 0u) << "the send's failure";
}

}  // namespace
