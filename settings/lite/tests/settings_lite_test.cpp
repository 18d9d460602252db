#include "settings/lite/settings_lite.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "settings/accessors/map_accessor.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings_accessor::ChangeType;
using plx::settings_accessor::MapAccessor;
using plx::settings_lite::PropertyPath;
using plx::settings_lite::SettingsLite;
using plx::settings_lite::Value;

PropertyPath path(const wchar_t* text) { return PropertyPath(std::wstring(text)); }

class Lite : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::log::testing::calls().clear();
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
    lite.AddSchemeAlias(L"pxcfg", L"zirazozu");
    lite.AddLocationAlias(L"pxcfg", L"rider5", L"settings");
    lite.AddLocationStorage(L"pxcfg", L"settings", settings_store);
    lite.SetGenericAccessor(L"mem", [this](std::wstring_view) {
      ++created;
      return std::make_shared<MapAccessor>();
    });
  }
  std::size_t logged(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (std::string(call.wide.begin(), call.wide.end()) == text) ++n;
    }
    return n;
  }
  SettingsLite lite;
  std::shared_ptr<MapAccessor> settings_store = std::make_shared<MapAccessor>();
  int created = 0;
};

TEST_F(Lite, AliasesLeadToTheStoreOfTheCurrentNames) {
  settings_store->Write(L"Common", L"X", Value(L"v"));
  EXPECT_EQ(lite.GetProperty(path(L"zirazozu://rider5/Common/X"))->ToWString(), L"v");
  EXPECT_EQ(lite.NormalizePath(path(L"zirazozu://rider5/Common/X")).Text(), L"pxcfg://settings/Common/X");
  // Location aliases belong to their scheme only.
  EXPECT_EQ(lite.NormalizePath(path(L"mem://rider5/A/B")).Text(), L"mem://rider5/A/B");
  const auto listed = lite.EnumerateProperties(path(L"zirazozu://rider5/Common/"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Text(), L"zirazozu://rider5/Common/X");
}

TEST_F(Lite, GenericStoragesAreMadeOnceAndDroppedWithTheirCreator) {
  lite.SetProperty(path(L"mem://one/S/K"), Value(L"1"));
  EXPECT_EQ(lite.GetProperty(path(L"MEM://ONE/s/k"))->ToWString(), L"1");
  EXPECT_EQ(created, 1);
  EXPECT_EQ(logged("added generic storage for scheme mem and location one"), 1u);
  lite.SetGenericAccessor(L"mem", [this](std::wstring_view) {
    created += 10;
    return std::make_shared<MapAccessor>();
  });
  EXPECT_EQ(logged("storages for scheme mem deleted"), 1u);
  EXPECT_FALSE(lite.GetProperty(path(L"mem://one/S/K")));
  EXPECT_EQ(created, 11);
  try {
    lite.GetProperty(path(L"rescfg://x/S/K"));
    FAIL();
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "no accessor for scheme rescfg");
    EXPECT_EQ(e.code(), -1);
  }
  lite.SetGenericAccessor(L"none", [](std::wstring_view) { return std::shared_ptr<MapAccessor>(); });
  EXPECT_THROW(lite.SetProperty(path(L"none://x/S/K"), Value(L"1")), plx::exceptions::property_error);
}

TEST_F(Lite, LocationStoragesShadowGenericOnes) {
  lite.SetProperty(path(L"mem://loc/S/K"), Value(L"generic"));
  auto shadow = std::make_shared<MapAccessor>();
  shadow->Write(L"S", L"K", Value(L"location"));
  lite.AddLocationStorage(L"mem", L"loc", shadow);
  EXPECT_EQ(lite.GetProperty(path(L"mem://loc/S/K"))->ToWString(), L"location");
  lite.RemoveLocationStorage(L"mem", L"loc");
  EXPECT_EQ(lite.GetProperty(path(L"mem://loc/S/K"))->ToWString(), L"generic");
}

TEST_F(Lite, DeletionWithoutAKeyRemovesTheSection) {
  settings_store->Write(L"S", L"A", Value(L"1"));
  settings_store->Write(L"S", L"B", Value(L"2"));
  lite.DeleteProperty(path(L"pxcfg://settings/S/A"));
  EXPECT_FALSE(settings_store->Read(L"S", L"A"));
  EXPECT_TRUE(settings_store->Read(L"S", L"B"));
  lite.DeleteProperty(path(L"pxcfg://settings/S"));
  EXPECT_FALSE(settings_store->Read(L"S", L"B"));
}

TEST_F(Lite, MissingValuesComeFromTheDefaults) {
  EXPECT_FALSE(lite.GetProperty(path(L"pxcfg://settings/S/K")));
  lite.Defaults().Set(path(L"zirazozu://rider5/s/k"), Value(std::int32_t{7}));
  const auto value = lite.GetProperty(path(L"pxcfg://settings/S/K"));
  ASSERT_TRUE(value);
  EXPECT_EQ(value->ToInt32(), 7);
  EXPECT_TRUE(value->isDefault);
  settings_store->Write(L"S", L"K", Value(L"stored"));
  EXPECT_FALSE(lite.GetProperty(path(L"pxcfg://settings/S/K"))->isDefault);
}

TEST_F(Lite, ChangesReachTheSubscriptionsWhosePatternMatches) {
  std::vector<std::wstring> all, common;
  plx::settings_lite::Subscription everything{&lite, [&](ChangeType, const PropertyPath& p, const Value&) {
                                                all.push_back(p.Text());
                                              },
                                              path(L"")};
  plx::settings_lite::Subscription section{&lite, [&](ChangeType, const PropertyPath& p, const Value&) {
                                             common.push_back(p.Text());
                                           },
                                           path(L"pxcfg://settings/common")};
  lite.AddSubscription(&everything);
  lite.AddSubscription(&section);
  lite.SetProperty(path(L"zirazozu://rider5/Common/X"), Value(L"1"));
  lite.SetProperty(path(L"mem://m/Other/Y"), Value(L"2"));
  EXPECT_EQ(all, (std::vector<std::wstring>{L"pxcfg://settings/Common/X", L"mem://m/Other/Y"}));
  EXPECT_EQ(common, std::vector<std::wstring>{L"pxcfg://settings/Common/X"});
  lite.RemoveSubscription(&section);
  lite.SetProperty(path(L"pxcfg://settings/Common/X"), Value(L"3"));
  EXPECT_EQ(common.size(), 1u);
  EXPECT_EQ(all.size(), 3u);
}

TEST_F(Lite, ClearedFlagsReachRegisteredAndLaterAccessors) {
  std::vector<std::wstring> seen;
  plx::settings_lite::Subscription everything{&lite, [&](ChangeType, const PropertyPath& p, const Value&) {
                                                seen.push_back(p.Text());
                                              },
                                              path(L"")};
  lite.AddSubscription(&everything);
  lite.SetProperty(path(L"mem://early/S/K"), Value(L"1"));
  auto& storages = lite.GetStorages();
  storages.ClearStoreFlag(plx::settings_lite::Storages::notification_flag);
  storages.ApplyStoreFlags(plx::settings_lite::Storages::notification_flag);
  lite.SetProperty(path(L"mem://early/S/K"), Value(L"2"));
  lite.SetProperty(path(L"mem://late/S/K"), Value(L"3"));
  lite.SetProperty(path(L"pxcfg://settings/S/K"), Value(L"4"));
  EXPECT_EQ(seen, std::vector<std::wstring>{L"mem://early/S/K"});
  EXPECT_FALSE(settings_store->Notifying());
}

}  // namespace
