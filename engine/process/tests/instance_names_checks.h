// The checks of the instance names against the transport's double, for the test programs of each brand: the
// current name when its probe answers, the brand's legacy name otherwise, the UI probed in the transport's
// session and the services in session 0.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/process/endpoints/instance_names.h"
#include "products/identity/this_product.h"
#include "routing/rpc/fake/fake_rpc_module.h"

namespace plx::mervik::testing {

struct legacy_names {
  const wchar_t* service;
  const wchar_t* tool_service;
  const wchar_t* ui;
};

inline void ExpectInstanceNames(const legacy_names& legacy) {
  namespace rpc = event_routing::rpc;
  const std::shared_ptr<rpc::fake::FakeRpcModule> transport = rpc::fake::fake_rpc_module();
  transport->reset();
  transport->set_session(3);

  const rpc::endpoint_descr legacy_service = GetServiceInstanceName(*transport);
  EXPECT_EQ(legacy_service.name, legacy.service);
  EXPECT_EQ(legacy_service.kind, rpc::endpoint_kind_global);
  const rpc::endpoint_descr legacy_tool = GetToolServiceInstanceName(*transport);
  EXPECT_EQ(legacy_tool.name, legacy.tool_service);
  EXPECT_EQ(legacy_tool.kind, rpc::endpoint_kind_global);
  const rpc::endpoint_descr legacy_ui = GetUiInstanceName(*transport);
  EXPECT_EQ(legacy_ui.name, legacy.ui);
  EXPECT_EQ(legacy_ui.kind, rpc::endpoint_kind_per_session);

  const auto probes = transport->probes();
  ASSERT_EQ(probes.size(), 3u) << "one probe of each current name";
  const std::wstring current_service = probes[0].description.name;
  const std::wstring current_tool = probes[1].description.name;
  const std::wstring current_ui = probes[2].description.name;
  const std::wstring& company = branding::GetThisProduct().short_company_name;
  ASSERT_FALSE(company.empty());
  EXPECT_EQ(current_service, company + L"PxService-FCFB76DC-1ABC-4319-A592-4B0CBD461637");
  EXPECT_EQ(current_tool, company + L"ToolService-FCFB76DC-1ABC-4319-A592-4B0CBD461637");
  EXPECT_EQ(current_ui, company + L"PxUI-FCFB76DC-1ABC-4319-A592-4B0CBD461637");
  EXPECT_EQ(probes[0].session, 0u);
  EXPECT_EQ(probes[1].session, 0u);
  EXPECT_EQ(probes[2].session, 3u) << "the UI is probed in the transport's session";
  EXPECT_EQ(probes[2].description.kind, rpc::endpoint_kind_per_session);

  transport->answer_probes({current_service, current_ui});
  EXPECT_EQ(GetServiceInstanceName(*transport).name, current_service);
  EXPECT_EQ(GetToolServiceInstanceName(*transport).name, legacy.tool_service) << "only the names that answer";
  const rpc::endpoint_descr ui = GetUiInstanceName(*transport);
  EXPECT_EQ(ui.name, current_ui);
  EXPECT_EQ(ui.kind, rpc::endpoint_kind_per_session);
  transport->reset();
}

}  // namespace plx::mervik::testing
