#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "net/http/proxy/global_proxy.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/report_observer.h"

namespace {

using plx::net::GlobalProxy;
using plx::net::ProxySettings;

class GlobalProxy_ : public plx::testing::machine_test {};

// One test: the slot belongs to the process, so its first state is seen only once.
TEST_F(GlobalProxy_, DefaultsReportedOnceThenReplacedWhileReadersKeepWhatTheyTook) {
  plx::testing::report_observer reports;
  EXPECT_EQ(GlobalProxy::Get(), nullptr);
  for (int i = 0; i < 3; ++i) {
    const auto d = GlobalProxy::GetOrDefault();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ProxyType, 0);
    EXPECT_EQ(d->Port, 8080);
    EXPECT_TRUE(d->Fallback);
    EXPECT_FALSE(d->AutomaticEnabled);
  }
  EXPECT_EQ(reports.count("3 Global proxy is not initialised for this process, call http_proxy_loader"), 1u);

  auto first = std::make_shared<ProxySettings>();
  first->ProxyType = 2;
  first->ProxyName = L"first.dorad.test";
  GlobalProxy::Set(first);
  const auto taken = GlobalProxy::GetOrDefault();
  EXPECT_EQ(taken->ProxyName, L"first.dorad.test");
  auto second = std::make_shared<ProxySettings>();
  second->ProxyType = 3;
  second->ProxyName = L"second.dorad.test";
  GlobalProxy::Set(second);
  first.reset();
  EXPECT_EQ(GlobalProxy::Get()->ProxyName, L"second.dorad.test");
  EXPECT_EQ(taken->ProxyName, L"first.dorad.test") << "a reader keeps the settings it took";
  EXPECT_EQ(reports.count("3 Global proxy is not initialised for this process, call http_proxy_loader"), 1u);
}

}  // namespace
