// The config aggregate end to end: the store paths stack a registry store over "config.def"; reads take the
// store of highest priority, changes that other writers make to the file and to the registry reach the
// subscriptions once, and own writes are reported once, not again by the watchers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/ini/ini_values.h"
#include "platform/windows.h"
#include "settings/accessors/tests/recorded_changes.h"
#include "settings/store_paths/store_paths.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::settings_accessor::ChangeType;
using plx::settings_accessor::testing::recorded;
using plx::settings_lite::Value;

plx::settings_lite::PropertyPath lite_path(const wchar_t* text) {
  return plx::settings_lite::PropertyPath(std::wstring(text));
}

void put_file(const std::wstring& path, const std::string& text) {
  plx::files::set_file_content(path, text.data(), text.size(), plx::files::content_create_always);
}

void set_registry_text(const wchar_t* subkey, const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Subscribes to every change of the engine and records it with explicit synchronisation.
class subscribed {
 public:
  explicit subscribed(plx::settings_lite::SettingsLite& lite) : lite_(lite) {
    subscription_ = {&lite, [this](ChangeType type, const plx::settings_lite::PropertyPath& path, const Value& value) {
                       log_.add(type, path.Text(), L"", value);
                     },
                     lite_path(L"")};
    lite.AddSubscription(&subscription_);
  }
  ~subscribed() { lite_.RemoveSubscription(&subscription_); }
  plx::settings_accessor::testing::change_log& log() { return log_; }

 private:
  plx::settings_lite::SettingsLite& lite_;
  plx::settings_lite::Subscription subscription_;
  plx::settings_accessor::testing::change_log log_;
};

class ConfigAggregate : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    put_file(L"C:\\Defs\\config.def", "[Update]\r\nServer=file.example\r\nPeriod=60\r\n");
    CreateDirectoryW(L"C:\\Data", nullptr);
    // The product's key exists, as it does once the product is installed; its store watches it.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad Software", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  plx::settings_lite::SettingsLite lite;
};

TEST_F(ConfigAggregate, ReadsTheHighestStoreAndReportsOutsideChangesOnce) {
  plx::settings::DoradStorePaths paths(lite, L"C:\\Data", L"C:\\Defs");
  paths.EditConfigSources([](std::vector<plx::settings::ConfigSource>& sources) {
    sources.insert(sources.begin(), {plx::settings::RegistryStore, L"LocalMachine"});
  });
  subscribed changes(lite);
  EXPECT_EQ(lite.GetProperty(lite_path(L"pxdef://config/Update/Server"))->ToWString(), L"file.example");
  EXPECT_EQ(lite.GetProperty(lite_path(L"pxdef://config/Update/Period"))->ToWString(), L"60");

  // Another writer puts the key into the registry store of higher priority.
  set_registry_text(L"SOFTWARE\\Dorad Software\\Update", L"Server", L"registry.example");
  EXPECT_EQ(changes.log().wait_for(1),
            (std::vector<recorded>{{ChangeType::Changed, L"pxdef://config/Update/Server", L"", Value(L"registry.example")}}));
  EXPECT_EQ(lite.GetProperty(lite_path(L"pxdef://config/Update/Server"))->ToWString(), L"registry.example");

  // A change of the file under the registry's value is hidden; one of another key shows.
  ASSERT_TRUE(plx::ini::write_string(L"C:\\Defs\\config.def", L"Update", L"Server", L"hidden.example"));
  ASSERT_TRUE(plx::ini::write_string(L"C:\\Defs\\config.def", L"Update", L"Period", L"120"));
  EXPECT_EQ(changes.log().wait_for(1),
            (std::vector<recorded>{{ChangeType::Changed, L"pxdef://config/Update/Period", L"", Value(L"120")}}));
  // The registry's value goes: the file's shows through.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad Software\\Update", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, L"Server"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(changes.log().wait_for(1),
            (std::vector<recorded>{{ChangeType::Changed, L"pxdef://config/Update/Server", L"", Value(L"hidden.example")}}));
}

TEST_F(ConfigAggregate, OwnWritesAreReportedOnce) {
  plx::settings::DoradStorePaths paths(lite, L"C:\\Data", L"C:\\Defs");
  subscribed changes(lite);
  // The settings file and the single config source are stores of their own: writes go through.
  lite.SetProperty(lite_path(L"pxcfg://settings/Common/Mine"), Value(L"1"));
  lite.SetProperty(lite_path(L"pxdef://config/Update/Mine"), Value(L"2"));
  EXPECT_EQ(changes.log().take(),
            (std::vector<recorded>{{ChangeType::Added, L"pxcfg://settings/Common/Mine", L"", Value(L"1")},
                                   {ChangeType::Added, L"pxdef://config/Update/Mine", L"", Value(L"2")}}));
  // Another writer's change comes next, with no second report of the own writes before it.
  ASSERT_TRUE(plx::ini::write_string(L"C:\\Defs\\config.def", L"Update", L"Other", L"3"));
  ASSERT_TRUE(plx::ini::write_string(L"C:\\Data\\rider5.ini", L"Common", L"Other", L"4"));
  auto next = changes.log().wait_for(2);
  std::sort(next.begin(), next.end(), [](const recorded& a, const recorded& b) { return a.section < b.section; });
  EXPECT_EQ(next, (std::vector<recorded>{{ChangeType::Added, L"pxcfg://settings/Common/Other", L"", Value(L"4")},
                                         {ChangeType::Added, L"pxdef://config/Update/Other", L"", Value(L"3")}}));
}

}  // namespace
