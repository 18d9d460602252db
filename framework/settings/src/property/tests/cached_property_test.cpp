// The cached property: its first value, a reload on a change of exactly its path and nothing on a change of
// another path, and the default when the value cannot be read.
#include "framework/settings/src/property/cached/cached_property.h"

#include <gtest/gtest.h>

#include "framework/settings/src/property/tests/module_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::CachedProperty;
using plx::settings::PropertyPath;
using plx::settings::testing::change_counter;
using plx::settings::testing::module_test;

class CachedPropertyTest : public module_test {};

TEST_F(CachedPropertyTest, FirstValueOrDefault) {
  plx::settings::testing::write_file(L"C:\\Defs\\config.def",
                                     "[Analytics.Tolbin]\r\nSendingPeriodSeconds=7200\r\nBroken=x\r\n");
  auto& settings = make();
  const struct {
    const wchar_t* path;
    std::int32_t expected;
  } cases[] = {
      {L"pxdef://config/Analytics.Tolbin/SendingPeriodSeconds", 7200},
      {L"pxdef://config/Analytics.Tolbin/Missing", 3600},
      {L"pxdef://config/Analytics.Tolbin/Broken", 3600},
  };
  for (const auto& c : cases) {
    const CachedProperty<std::int32_t> property(PropertyPath(c.path), 3600, settings);
    EXPECT_EQ(property.Get(), c.expected) << std::string(c.path, c.path + wcslen(c.path));
  }
}

TEST_F(CachedPropertyTest, ReloadsOnAChangeOfItsOwnPathOnly) {
  auto& settings = make();
  const PropertyPath path(L"pxcfg://tolbin_client/Common/Period");
  const PropertyPath other(L"pxcfg://tolbin_client/Common/Periods");
  CachedProperty<std::int32_t> property(path, 3600, settings);
  EXPECT_EQ(property.Get(), 3600);
  change_counter seen;
  // Registered after the property's handler on the same path: once it ran, the property has reloaded.
  const auto probe = settings.RegisterPropertyChanged(PropertyPath(L"pxcfg://tolbin_client/Common"),
                                                      [&](const std::wstring& text) { seen.hit(text); });
  ASSERT_EQ(settings.SetPropertyInt32(other, 10), 0);
  seen.wait_for(1);
  EXPECT_EQ(property.Get(), 3600);
  ASSERT_EQ(settings.SetPropertyInt32(path, 10), 0);
  seen.wait_for(2);
  EXPECT_EQ(property.Get(), 10);
  ASSERT_EQ(settings.SetPropertyInt32(path, 7200), 0);
  seen.wait_for(3);
  EXPECT_EQ(property.Get(), 7200);
}

}  // namespace
