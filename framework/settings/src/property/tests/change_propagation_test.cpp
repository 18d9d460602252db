#include <gtest/gtest.h>

#include "framework/settings/src/property/settings_module.h"
#include "framework/settings/src/property/tests/module_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::PropertyDispatcher;
using plx::settings::PropertyPath;
using plx::settings::ValueOrigin;
using plx::settings::testing::change_counter;
using plx::settings::testing::module_test;
using plx::settings::testing::write_file;
using plx::settings_lite::Value;

class ChangePropagation : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    write_file(L"C:\\Defs\\config.def",
               "[settings.Common.const]\r\nX=1\r\n[settings.Common]\r\nY=3\r\n");
    write_file(L"C:\\Data\\settings.ini", "[Common]\r\nX=5\r\nY=9\r\nZ=7\r\nW=1\r\n");
    make();
  }
  std::int32_t read(const wchar_t* path) { return module->GetPropertyOrDefaultInt32(path, -1); }
  ValueOrigin origin(const wchar_t* path) {
    const auto cache = module->Dispatcher().Cache();
    const std::shared_lock<std::shared_mutex> guard(cache->Lock());
    return cache->Find(PropertyPath(path))->origin;
  }
};

TEST_F(ChangePropagation, OriginsDecideWhetherAChangeCounts) {
  PropertyDispatcher& d = module->Dispatcher();
  EXPECT_EQ(read(L"pxcfg://settings/Common/X"), 1);  // the constant override beats the store's 5
  EXPECT_EQ(origin(L"pxcfg://settings/Common/X"), ValueOrigin::Constant);
  auto notices = d.PrepareChangeNotices(1, PropertyPath(L"pxcfg://settings/Common/X"), Value(std::int32_t{8}));
  EXPECT_FALSE(notices.first.deliver);
  EXPECT_EQ(read(L"pxcfg://settings/Common/X"), 1);

  EXPECT_EQ(read(L"pxcfg://settings/Common/Z"), 7);
  EXPECT_EQ(origin(L"pxcfg://settings/Common/Z"), ValueOrigin::Store);
  notices = d.PrepareChangeNotices(1, PropertyPath(L"pxcfg://settings/Common/Z"), Value(L"7"));
  EXPECT_FALSE(notices.first.deliver);  // the same value in another kind
  notices = d.PrepareChangeNotices(1, PropertyPath(L"pxcfg://settings/Common/Z"), Value(L"70"));
  EXPECT_TRUE(notices.first.deliver);
  EXPECT_EQ(read(L"pxcfg://settings/Common/Z"), 70);
  // A value that does not convert to the cached kind is a change, not an error.
  notices = d.PrepareChangeNotices(1, PropertyPath(L"pxcfg://settings/Common/Z"), Value(L"abc"));
  EXPECT_TRUE(notices.first.deliver);

  // A change of a path never read creates no entry.
  const std::size_t entries = d.Cache()->Size();
  notices = d.PrepareChangeNotices(1, PropertyPath(L"pxcfg://settings/Common/New"), Value(std::int32_t{1}));
  EXPECT_FALSE(notices.first.deliver);
  EXPECT_EQ(d.Cache()->Size(), entries);

  // Removing a property read as missing changes nothing and leaves it missing.
  EXPECT_EQ(read(L"pxcfg://settings/Common/Missing"), -1);
  notices = d.PrepareChangeNotices(2, PropertyPath(L"pxcfg://settings/Common/Missing"), Value());
  EXPECT_FALSE(notices.first.deliver);
  notices = d.PrepareChangeNotices(1, PropertyPath(L"pxcfg://settings/Common/Missing"), Value(std::int32_t{4}));
  EXPECT_TRUE(notices.first.deliver);
  EXPECT_EQ(read(L"pxcfg://settings/Common/Missing"), 4);
}

// A constant section of the fallback location changes the property it stands for first, then itself.
TEST_F(ChangePropagation, AFallbackSectionStandsForItsProperty) {
  PropertyDispatcher& d = module->Dispatcher();
  EXPECT_EQ(read(L"pxcfg://settings/Common/X"), 1);
  const auto notices =
      d.PrepareChangeNotices(1, PropertyPath(L"pxdef://config/settings.Common.const/X"), Value(L"2"));
  ASSERT_TRUE(notices.second);
  EXPECT_EQ(notices.second->path.Text(), L"pxcfg://settings/Common/X");
  EXPECT_EQ(notices.second->value->ToInt32(), 2);
  EXPECT_FALSE(notices.first.deliver);  // nobody watches the pxdef path, and it was never read
  EXPECT_EQ(read(L"pxcfg://settings/Common/X"), 2);

  const struct {
    const wchar_t* path;
    const wchar_t* property;
    bool constant;
  } cases[] = {
      {L"pxdef://config/settings.Common.const/K", L"pxcfg://settings/Common/K", true},
      {L"pxdef://config/settings.Common/K", L"pxcfg://settings/Common/K", false},
      {L"pxdef://config/settings.const/K", L"pxcfg://settings/const/K", false},
      {L"pxdef://config/Settings.A.B/K", L"pxcfg://settings/A.B/K", false},
      {L"pxdef://config/Settings.A.B.const/K", L"pxcfg://settings/A.B/K", true},
  };
  for (const auto& c : cases) {
    const auto [mapped, constant] = PropertyDispatcher::MapFallbackPath(PropertyPath(c.path));
    EXPECT_EQ(mapped.Text(), c.property) << c.path;
    EXPECT_EQ(constant, c.constant) << c.path;
  }
}

// After a removal the handler of values hears the value now in force: the fallback section's, else the
// default's, else none.
TEST_F(ChangePropagation, ARemovalReportsTheValueNowInForce) {
  change_counter changes;
  std::vector<std::pair<std::wstring, Value>> heard;
  std::mutex heard_lock;
  const auto connection = module->RegisterPropertyChanged2(
      PropertyPath(L"pxcfg://settings/Common"), [&](const PropertyPath& path, const Value& value) {
        {
          const std::lock_guard<std::mutex> guard(heard_lock);
          heard.emplace_back(path.Text(), value);
        }
        changes.hit();
      });
  EXPECT_EQ(read(L"pxcfg://settings/Common/Y"), 9);
  ASSERT_EQ(module->DeleteProperty(PropertyPath(L"pxcfg://settings/Common/Y")), 0);
  changes.wait_for(1);
  EXPECT_EQ(read(L"pxcfg://settings/Common/Y"), 3);
  ASSERT_EQ(module->SetPropertyInt32(PropertyPath(L"pxcfg://settings/Common/LogMaxSize"), 10), 0);
  changes.wait_for(2);
  ASSERT_EQ(module->DeleteProperty(PropertyPath(L"pxcfg://settings/Common/LogMaxSize")), 0);
  changes.wait_for(3);
  const std::lock_guard<std::mutex> guard(heard_lock);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].first, L"pxcfg://settings/Common/Y");
  EXPECT_EQ(heard[0].second.ToInt32(), 3);
  EXPECT_EQ(heard[1].second.ToInt32(), 10);
  EXPECT_EQ(heard[2].second.ToInt32(), 4096);
}

// Entries are kept under the normalised path: a read through the obsolete alias sees a change reported under
// the canonical path, and a removed store location takes every entry below it, whatever the letter case,
// but no entry of a location that merely begins with the same letters.
TEST_F(ChangePropagation, TheCacheKeysByTheNormalisedPath) {
  PropertyDispatcher& d = module->Dispatcher();
  EXPECT_EQ(read(L"zirazozu://rider5/Common/W"), 1);
  d.PrepareChangeNotices(1, PropertyPath(L"pxcfg://settings/Common/W"), Value(std::int32_t{2}));
  EXPECT_EQ(read(L"zirazozu://rider5/Common/W"), 2);
  EXPECT_EQ(read(L"pxcfg://SETTINGS/common/w"), 2);

  EXPECT_EQ(read(L"pxcfg://settings2/Common/W"), -1);
  const std::size_t before = d.Cache()->Size();
  ASSERT_TRUE(module->StorePaths().RemoveStorePath(plx::settings::ConfigurationStore, L"Settings"));
  EXPECT_EQ(d.Cache()->Size(), before - 1);
  const std::shared_lock<std::shared_mutex> guard(d.Cache()->Lock());
  EXPECT_FALSE(d.Cache()->Find(PropertyPath(L"pxcfg://settings/Common/W")));
  EXPECT_TRUE(d.Cache()->Find(PropertyPath(L"pxcfg://settings2/Common/W")));
}

}  // namespace
