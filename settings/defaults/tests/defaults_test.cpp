#include "settings/defaults/defaults.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::Defaults;
using plx::settings::DefaultsMap;
using plx::settings::PropertyPath;
using plx::settings_lite::Value;

std::size_t logged(const std::string& text) {
  std::size_t n = 0;
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    if (call.text.find(text) != std::string::npos) ++n;
  }
  return n;
}

class FrameworkDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    plx::log::testing::calls().clear();
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
  }
  DefaultsMap map;
  Defaults defaults{map};
};

std::shared_ptr<plx::settings::ProductDefaults>& product_defaults(std::shared_ptr<plx::settings::ProductDefaults>& out) {
  out = std::make_shared<plx::settings::ProductDefaults>();
  out->emplace(L"pxcfg://settings/Product/Feature", Value(std::int32_t{3}));
  // A repeat of a framework default, in other letter case, and of the last framework default.
  out->emplace(L"pxcfg://SETTINGS/common/logmaxsize", Value(std::int32_t{1}));
  out->emplace(L"pxdef://config/PrinterMonitor/Enabled", Value(std::int32_t{0}));
  return out;
}

std::shared_ptr<plx::settings::ProductDefaults>& failing_defaults(std::shared_ptr<plx::settings::ProductDefaults>&) {
  throw std::runtime_error("no defaults");
}

TEST_F(FrameworkDefaults, TheTableThenTheProductsThenTheLastEntry) {
  defaults.FillFrameworkDefaults(nullptr);
  EXPECT_EQ(plx::settings::FrameworkDefaultRowCount(), 213u);
  EXPECT_EQ(map.Size(), 214u);
  std::int32_t number = 0;
  EXPECT_TRUE(defaults.TryGetDefaultInt32(PropertyPath(L"pxdef://config/PrinterMonitor/Enabled"), number));
  EXPECT_EQ(number, 1);
  EXPECT_TRUE(defaults.TryGetDefaultInt32(PropertyPath(L"pxcfg://settings/Common/PopupDurationRed"), number));
  EXPECT_EQ(number, 20);
  std::wstring text;
  EXPECT_TRUE(defaults.TryGetDefaultString(PropertyPath(L"pxcfg://settings/common/logmaxsize"), text));
  EXPECT_EQ(text, L"4096");
  EXPECT_TRUE(defaults.TryGetDefaultString(PropertyPath(L"pxcfg://settings/Common/VPSUpdate"), text));
  EXPECT_EQ(text, L"Auto");
  // The download layer's resolvers: two public DNS servers and two DNS-over-HTTPS endpoints.
  EXPECT_TRUE(defaults.TryGetDefaultString(PropertyPath(L"pxdef://config/Network/PublicDnsServers"), text));
  EXPECT_EQ(std::count(text.begin(), text.end(), L';'), 1);
  EXPECT_TRUE(defaults.TryGetDefaultString(PropertyPath(L"pxdef://config/Network/DnsOverHttpsEndpoints"), text));
  EXPECT_EQ(std::count(text.begin(), text.end(), L';'), 1);
  std::int64_t wide = 0;
  EXPECT_TRUE(defaults.TryGetDefaultInt64(PropertyPath(L"pxcfg://settings/Morsk/ScanFrequency"), wide));
  EXPECT_EQ(wide, -1);
  EXPECT_EQ(logged("has no entry in defaults map"), 0u);
}

// A repeated default is a fault of the data: it is logged, the first default stays and the rest is added.
TEST_F(FrameworkDefaults, ARepeatedDefaultIsLoggedAndTheFirstKept) {
  defaults.FillFrameworkDefaults(&product_defaults);
  EXPECT_EQ(map.Size(), 215u);
  std::int32_t number = 0;
  EXPECT_TRUE(defaults.TryGetDefaultInt32(PropertyPath(L"pxcfg://settings/Common/LogMaxSize"), number));
  EXPECT_EQ(number, 4096);
  EXPECT_TRUE(defaults.TryGetDefaultInt32(PropertyPath(L"pxcfg://settings/Product/Feature"), number));
  EXPECT_EQ(number, 3);
  EXPECT_TRUE(defaults.TryGetDefaultInt32(PropertyPath(L"pxdef://config/PrinterMonitor/Enabled"), number));
  EXPECT_EQ(number, 0);  // the product's came first; the framework's last entry is the repeat now
  EXPECT_EQ(logged("ignored"), 2u);
  EXPECT_THROW(defaults.AddFrameworkDefault(PropertyPath(L"pxcfg://settings/Product/Feature"), Value(1)),
               plx::exceptions::property_error);
}

TEST_F(FrameworkDefaults, AFailingBuilderLeavesTheFrameworkDefaults) {
  defaults.FillFrameworkDefaults(&failing_defaults);
  EXPECT_EQ(map.Size(), 214u);
  EXPECT_EQ(logged("Exception while building the product defaults"), 1u);
}

TEST_F(FrameworkDefaults, MissingOrUnconvertibleDefaultsAreReportedOncePerPath) {
  defaults.FillFrameworkDefaults(nullptr);
  std::int32_t number = 7;
  const PropertyPath missing(L"pxcfg://settings/Nothing/Here");
  EXPECT_FALSE(defaults.TryGetDefaultInt32(missing, number));
  EXPECT_FALSE(defaults.TryGetDefaultInt32(missing, number));
  EXPECT_EQ(number, 7);
  EXPECT_EQ(logged("Property 'pxcfg://settings/Nothing/Here' has no entry in defaults map."), 1u);
  EXPECT_FALSE(defaults.TryGetDefaultInt32(PropertyPath(L"pxcfg://settings/Common/VPSUpdate"), number));
  EXPECT_EQ(logged("has no entry in defaults map"), 2u);
}

TEST_F(FrameworkDefaults, RunTimeDefaultsReplaceAndRemove) {
  std::vector<std::wstring> told;
  Defaults watched(map, [&](const PropertyPath& path, const Value&) { told.push_back(path.Text()); });
  const PropertyPath path(L"pxcfg://settings/Run/Time");
  EXPECT_EQ(watched.AddDefault(path, Value(std::int32_t{1})), 0);
  EXPECT_EQ(watched.AddDefault(PropertyPath(L"pxcfg://settings/run/TIME"), Value(std::wstring(L"2"))), 183);
  std::int32_t number = 0;
  EXPECT_TRUE(watched.TryGetDefaultInt32(path, number));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(watched.RemoveDefault(path), 0);
  EXPECT_EQ(watched.RemoveDefault(path), 1168);
}

}  // namespace
