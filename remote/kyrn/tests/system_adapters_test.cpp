// The system adapters: 7z extraction that writes only what stays inside its target, the event path of the
// installer's notifications and a subscription to them, and INI files loaded and saved whole.
#include "remote/kyrn/adapters/system_adapters.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "packages/archive/extractor.h"
#include "packages/archive/tests/archive_writers.h"
#include "platform/windows.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "routing/client/client.h"

namespace plx::kyrn {
namespace {

using packers::test::TestEntry;

class SystemAdapters : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    settings.emplace();
    instances.emplace(ObjectInstancesConfig{&settings->get()});
  }
  void TearDown() override {
    instances.reset();
    settings.reset();
    machine_test::TearDown();
  }
  static void write_archive(const std::wstring& path, const std::vector<TestEntry>& entries) {
    const auto bytes = packers::test::Make7z(entries);
    files::set_file_content(path, bytes.data(), bytes.size(), files::content_create_always);
  }
  static bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }
  static bool is_folder(const wchar_t* path) {
    const DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::optional<testing::local_settings> settings;
  std::optional<ObjectInstances> instances;
};

TEST_F(SystemAdapters, ExtractWritesOnlyWhatStaysInsideTheTarget) {
  write_archive(L"C:\\in\\hostile.7z", {{"../x", "up"},
                                        {"/abs", "root"},
                                        {"C:\\x", "drive"},
                                        {"..\\x", "back"},
                                        {"sub/../../x", "climb"},
                                        {"good/", "", TestEntry::kDirectory},
                                        {"good/file.txt", "kept"}});
  instances->GetSevenZipExtractor().Extract(L"C:\\in\\hostile.7z", L"C:\\out\\deep");
  EXPECT_EQ(files::get_file_content(L"C:\\out\\deep\\good\\file.txt"), std::vector<std::uint8_t>({'k', 'e', 'p', 't'}));
  for (const wchar_t* outside : {L"C:\\x", L"C:\\abs", L"C:\\out\\x", L"C:\\out\\deep\\x", L"C:\\out\\deep\\abs"}) {
    EXPECT_FALSE(exists(outside)) << std::string(outside, outside + wcslen(outside));
  }
}

TEST_F(SystemAdapters, AnArchiveOfFoldersOnlyCreatesTheFolders) {
  write_archive(L"C:\\in\\folders.7z",
                {{"a/", "", TestEntry::kDirectory}, {"a/b/", "", TestEntry::kDirectory}, {"c/", "", TestEntry::kDirectory}});
  instances->GetSevenZipExtractor().Extract(L"C:\\in\\folders.7z", L"C:\\out");
  EXPECT_TRUE(is_folder(L"C:\\out\\a\\b"));
  EXPECT_TRUE(is_folder(L"C:\\out\\c"));
  WIN32_FIND_DATAW found{};
  int entries = 0;
  const HANDLE find = FindFirstFileW(L"C:\\out\\*", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      ++entries;
      EXPECT_TRUE(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  EXPECT_EQ(entries, 2);
}

TEST_F(SystemAdapters, AMissingArchiveIsTheExtractorsError) {
  EXPECT_THROW(instances->GetSevenZipExtractor().Extract(L"C:\\in\\none.7z", L"C:\\out"), packers::extractor_exception);
}

TEST(InstallerNotificationMask, CodeAndStageMakeThePath) {
  const struct {
    branding::Product product;
    std::int32_t stage;
    const char* path;
  } rows[] = {
      {branding::Product::av, 3, "plx.lumic.av.finished.*"},
      {branding::Product::av, 1, "plx.lumic.av.starting.*"},
      {branding::Product::vpn, 2, "plx.lumic.vpn.progress.*"},
      {branding::Product::av, 0, "plx.lumic.av.*"},
      {branding::Product::av, 4, "plx.lumic.av.*"},
      {branding::Product(99), 2, "plx.lumic.*"},  // no code string: the stage is ignored
  };
  for (const auto& row : rows) {
    EXPECT_EQ(lumic::LumicEventMask(row.product, static_cast<lumic::LumicState>(row.stage)), row.path) << row.path;
  }
}

// A subscription for one product and stage gets that stage's events and no other, until it is dropped. Each
// event is broadcast "synchronous": handled before the broadcast returns.
TEST_F(SystemAdapters, AnInstallerNotificationSubscriptionGetsItsStageUntilDropped) {
  lumic::RegisterLumicDataType();
  std::mutex lock;
  std::vector<lumic::LumicData> seen;
  auto keep = instances->GetLumic().SubscribeInstallerNotifications(
      branding::Product::av, 3, [&](const lumic::LumicData& record) {
        const std::lock_guard<std::mutex> guard(lock);
        seen.push_back(record);
      });
  const auto publish = [&](const std::string& path, lumic::LumicState state) {
    auto holder = serialization::BinSerialization()->CreateData(lumic::k_lumic_data_type_name);
    auto* value = serialization::DataAs<serialization::ConcreteData<lumic::LumicDataTuple>>(*holder);
    lumic::LumicDataTuple* slot = value->PrepareForWriting();
    std::get<0>(*slot).product = branding::Product::av;
    std::get<0>(*slot).state = state;
    event_routing::Broadcast(path, holder, {{"synchronous", {0xFFFFFFFF, ""}}});
    const std::lock_guard<std::mutex> guard(lock);
    return seen.size();
  };
  EXPECT_EQ(publish("plx.lumic.av.progress.install.v1", lumic::LumicState::Progress), 0u);
  EXPECT_EQ(publish("plx.lumic.vpn.finished.install.v1", lumic::LumicState::Finished), 0u);
  ASSERT_EQ(publish("plx.lumic.av.finished.install.v1", lumic::LumicState::Finished), 1u);
  EXPECT_EQ(seen[0].state, lumic::LumicState::Finished);
  keep.reset();
  EXPECT_EQ(publish("plx.lumic.av.finished.install.v1", lumic::LumicState::Finished), 1u);
}

TEST_F(SystemAdapters, IniLoadAndSaveKeepTheFilesOtherSections) {
  const std::wstring path = L"C:\\KyrnData\\resources.ini";
  const std::string text = "[Keep]\r\nA=1\r\n[Change]\r\nB=2\r\n";
  files::set_file_content(path, text.data(), text.size(), files::content_create_always);
  ini::ini_file document;
  ASSERT_TRUE(instances->GetIniFile().Load(path, document));
  document.get_section(L"Change").set_string(L"B", L"3");
  ASSERT_TRUE(instances->GetIniFile().Save(document, path));
  ini::ini_file again;
  ASSERT_TRUE(instances->GetIniFile().Load(path, again));
  EXPECT_EQ(again.find_section_or_null(L"Keep")->get_string(L"A", L""), L"1");
  EXPECT_EQ(again.find_section_or_null(L"Change")->get_string(L"B", L""), L"3");

  ini::ini_file none;
  SetLastError(0);
  EXPECT_FALSE(instances->GetIniFile().Load(L"C:\\KyrnData\\missing.ini", none));
  EXPECT_NE(GetLastError(), 0u);
}

}  // namespace
}  // namespace plx::kyrn
