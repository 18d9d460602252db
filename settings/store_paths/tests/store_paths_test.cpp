/*
 * Runs DoradStorePaths together with a SettingsLite: the first turns a property path into the name
 * of its store, and constructing it over the second gives that object the schemes it serves. The
 * tests therefore check both sides, the text that ResolveStorePath returns and the files or
 * registry keys that SetProperty leaves behind. A DoradStorePaths object has to exist before lite
 * is used. The fixture supplies the folders, an emptied log and a SettingsLite of its own for each
 * test.
 */
#include "settings/store_paths/store_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "settings/accessors/map_accessor.h"
#include "settings/values/tests/failure.h"
#include "tests/support/machine_fixture.h"
#include "tools/sign/file_signer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::DoradStorePaths;
using plx::settings::PropertyPath;
using plx::settings_lite::Value;

// There are two PropertyPath types: DoradStorePaths takes this one, and SettingsLite takes the one
// lite_path builds.
PropertyPath path(const wchar_t* text) { return PropertyPath(std::wstring(text)); }
plx::settings_lite::PropertyPath lite_path(const wchar_t* text) { return plx::settings_lite::PropertyPath(std::wstring(text)); }

using plx::settings_lite::testing::failure;

bool file_exists(const std::wstring& file) { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

class StorePaths : public plx::testing::machine_test {
 protected:
  // CreateDirectoryW makes only the last part of a path, so C:\Data has to come before
  // C:\Data\Store. The results are ignored, which lets a folder that already exists pass.
  void SetUp() override {
    machine_test::SetUp();
    plx::log::testing::calls().clear();
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
    CreateDirectoryW(L"C:\\Data", nullptr);
    CreateDirectoryW(L"C:\\Data\\Store", nullptr);
    CreateDirectoryW(L"C:\\Defs", nullptr);
  }
  std::size_t logged(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (std::string(call.wide.begin(), call.wide.end()) == text) ++n;
    }
    return n;
  }
  plx::settings_lite::SettingsLite lite;
};

TEST_F(StorePaths, FileFoldersResolveEverySchemeToItsStore) {
  // The data folder is given without a closing backslash and the definitions folder with one; both
  // are reported with exactly one.
  DoradStorePaths paths(lite, L"C:\\Data\\Store", L"C:\\Defs\\");
  EXPECT_EQ(paths.DataFolder(), L"C:\\Data\\Store\\");
  EXPECT_EQ(paths.DefinitionsFolder(), L"C:\\Defs\\");
  EXPECT_EQ(paths.SettingsIniName(), L"rider5.ini");  // the Dorad brand's name
  EXPECT_EQ(paths.SettingsStorePath(), L"C:\\Data\\Store\\rider5.ini");
  EXPECT_EQ(paths.ServersDefPath(), L"C:\\Defs\\servers.def");
  const struct {
    const wchar_t* path;
    const wchar_t* store;
  } cases[] = {
      {L"pxcfg://settings/Common/X", L"C:\\Data\\Store\\rider5.ini"},
      {L"pxcfg://other/Common/X", L"C:\\Data\\Store\\other.ini"},
      {L"pxcfg://a.b/Common/X", L"C:\\Data\\Store\\a.b.ini"},
      {L"pxdef://config/S/K", L"C:\\Defs\\config.def"},
      {L"pxdef://Config/S/K", L"C:\\Defs\\Config.def"},
      {L"pxdef://servers/S/K", L"C:\\Defs\\servers.def"},
      {L"pxdef://products/S/K", L"C:\\Defs\\products.def"},
      {L"registry://LocalMachine/S/K", L"LocalMachine"},
      {L"mem://scratch/S/K", L"scratch"},
  };
  for (const auto& c : cases) EXPECT_EQ(paths.ResolveStorePath(path(c.path)), c.store);
  for (const wchar_t* invalid : {L"ini://QzpcYS5pbmk/S/K", L"rescfg://x/S/K", L"nothing://x/S/K"}) {
    EXPECT_EQ(failure([&] { paths.ResolveStorePath(path(invalid)); }),
              std::make_pair(13, std::string("Property path points to an invalid location")));
  }

  // The stores behind them.
  lite.SetProperty(lite_path(L"pxcfg://settings/Common/X"), Value(L"1"));
  lite.SetProperty(lite_path(L"zirazozu://rider5/Common/Y"), Value(L"2"));
  lite.SetProperty(lite_path(L"pxcfg://a.b/Common/X"), Value(L"3"));  // the text after the last dot is replaced
  lite.SetProperty(lite_path(L"plioxdef://products/S/K"), Value(L"4"));
  EXPECT_TRUE(file_exists(L"C:\\Data\\Store\\rider5.ini"));
  EXPECT_TRUE(file_exists(L"C:\\Data\\Store\\a.ini"));
  EXPECT_TRUE(file_exists(L"C:\\Defs\\products.def"));
  EXPECT_EQ(lite.GetProperty(lite_path(L"pxcfg://settings/Common/Y"))->ToWString(), L"2");
  // An INI file named by its encoded path.
  lite.SetProperty(lite_path(L"ini://QzpcRGF0YVxTdG9yZVxvdGhlci5pbmk/S/K"), Value(L"5"));
  EXPECT_EQ(lite.GetProperty(lite_path(L"pxcfg://other/S/K"))->ToWString(), L"5");
  lite.SetProperty(lite_path(L"mem://scratch/S/K"), Value(std::int32_t{6}));
  EXPECT_EQ(lite.GetProperty(lite_path(L"mem://scratch/S/K"))->ToInt32(), 6);
  // An unknown scheme fails in the lookup of an accessor, while the next check has a known scheme
  // and fails on the case of its location.
  EXPECT_EQ(failure([&] { lite.GetProperty(lite_path(L"rescfg://x/S/K")); }),
            std::make_pair(-1, std::string("no accessor for scheme rescfg")));
  EXPECT_EQ(failure([&] { lite.GetProperty(lite_path(L"registry://localmachine/S/K")); }),
            std::make_pair(87, std::string("Invalid registry store string")));
}

TEST_F(StorePaths, LocationsNeverLeaveTheirFolder) {
  DoradStorePaths paths(lite, L"C:\\Data\\Store", L"C:\\Defs");
  // The folder exists so that a location that climbed two levels out of C:\Data\Store could really
  // create x.ini there; without it the final check would hold even for an escape.
  CreateDirectoryW(L"C:\\Escaped", nullptr);
  // Parent and current folder, drive prefixes, reserved device names and a subfolder. Device names
  // count in either case, with an extension as in nul.txt and with a trailing space as in aux.
  for (const wchar_t* location : {L"..\\..\\Escaped\\x", L"..", L".", L"C:", L"D:x", L"CON", L"nul.txt", L"com1",
                                  L"LPT9", L"aux ", L"sub\\x"}) {
    const std::wstring text = std::wstring(L"pxcfg://") + location + L"/S/K";
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    const std::string expected = "Path is not valid: " + std::string(location, location + std::wcslen(location));
    EXPECT_EQ(failure([&] { paths.ResolveStorePath(PropertyPath(text)); }), std::make_pair(4317, expected));
    EXPECT_EQ(failure([&] { lite.SetProperty(plx::settings_lite::PropertyPath(text), Value(L"v")); }),
              std::make_pair(4317, expected));
    const std::wstring definition = std::wstring(L"pxdef://") + location + L"/S/K";
    EXPECT_EQ(failure([&] { lite.GetProperty(plx::settings_lite::PropertyPath(definition)); }).first, 4317);
  }
  EXPECT_FALSE(file_exists(L"C:\\Escaped\\x.ini"));
  // Names that only look alike stay valid.
  for (const wchar_t* location : {L"console", L"COM10", L"a..b", L"nul_x"}) {
    const std::wstring text = std::wstring(L"pxcfg://") + location + L"/S/K";
    EXPECT_EQ(failure([&] { lite.SetProperty(plx::settings_lite::PropertyPath(text), Value(L"v")); }).first, 0);
  }
}

// With a hive name at its start the data folder is a registry key: no backslash is added, and the
// settings store is a subkey named settings, not rider5.ini.
TEST_F(StorePaths, RegistryDataFolderKeepsTheConfigurationStoresInTheRegistry) {
  DoradStorePaths paths(lite, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Store", L"C:\\Defs");
  EXPECT_EQ(paths.DataFolder(), L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Store");
  EXPECT_EQ(paths.SettingsStorePath(), L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Store\\settings");
  lite.SetProperty(lite_path(L"pxcfg://settings/Common/X"), Value(std::int32_t{7}));
  lite.SetProperty(lite_path(L"pxcfg://other/Sub/Y"), Value(L"text"));
  DWORD number = 0, size = sizeof(number);
  // Reads past SettingsLite to check the layout itself: the section Common is a subkey and X a
  // value in it. RRF_RT_REG_DWORD makes the call fail for another type, so the int32 must have
  // been stored as a DWORD.
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Store\\settings\\Common", L"X", RRF_RT_REG_DWORD, nullptr,
                         &number, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(lite.GetProperty(lite_path(L"pxcfg://other/Sub/Y"))->ToWString(), L"text");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Store\\other\\Sub", 0, KEY_READ, &key), ERROR_SUCCESS);
  // EXPECT_EQ doesn't stop the test, so the key may still be null here.
  if (key) RegCloseKey(key);
}

TEST_F(StorePaths, DisabledFoldersRegisterNoStores) {
  DoradStorePaths paths(lite, L":none:", L":none:");
  EXPECT_EQ(paths.DataFolder(), L":none:\\");
  EXPECT_EQ(paths.ResolveStorePath(path(L"pxcfg://settings/S/K")), L":none:\\settings.ini");
  EXPECT_EQ(paths.ResolveStorePath(path(L"pxdef://other/S/K")), L":none:\\other.def");
  EXPECT_EQ(failure([&] { lite.GetProperty(lite_path(L"pxcfg://settings/S/K")); }),
            std::make_pair(-1, std::string("no accessor for scheme pxcfg")));
  // The config source is disabled and skipped: the aggregate has no member.
  EXPECT_FALSE(lite.GetProperty(lite_path(L"pxdef://config/S/K")));
  EXPECT_EQ(failure([&] { lite.SetProperty(lite_path(L"pxdef://config/S/K"), Value(L"v")); }),
            std::make_pair(-2, std::string("Operation not supported")));
  EXPECT_EQ(failure([&] { paths.CreateAccessor(2, L"config"); }),
            std::make_pair(-1, std::string("Store path is disabled for pxdef://config")));
  for (const std::int32_t type : {0, 4, 6}) {
    EXPECT_EQ(failure([&] { paths.CreateAccessor(type, L"x"); }), std::make_pair(87, std::string("Invalid store specified")));
  }
}

TEST_F(StorePaths, StorePathTableAndFallback) {
  DoradStorePaths paths(lite, L"C:\\Data\\Store", L"C:\\Defs");
  // Drops what the constructor logged, so that the count below covers the two AddStorePath calls.
  plx::log::testing::calls().clear();
  paths.AddStorePath(1, L"extra", L"C:\\Data\\Extra.ini");
  paths.AddStorePath(1, L"extra", L"c:\\data\\EXTRA.ini");  // the same path: nothing happens
  EXPECT_EQ(logged("added location storage for scheme pxcfg and location extra"), 1u);
  EXPECT_EQ(paths.ResolveStorePath(path(L"pxcfg://extra/S/K")), L"C:\\Data\\Extra.ini");
  lite.SetProperty(lite_path(L"pxcfg://extra/S/K"), Value(L"v"));
  EXPECT_TRUE(file_exists(L"C:\\Data\\Extra.ini"));
  EXPECT_FALSE(paths.RemoveStorePath(1, L"never"));
  // Declared before with_cache, whose callback refers to it, so that it is destroyed later.
  std::vector<std::wstring> erased;
  DoradStorePaths with_cache(lite, L"C:\\Data\\Store", L"C:\\Defs", nullptr,
                             [&](const PropertyPath& p) { erased.push_back(p.Text()); });
  with_cache.AddStorePath(1, L"extra", L"C:\\Data\\Extra.ini");
  EXPECT_TRUE(with_cache.RemoveStorePath(1, L"extra"));
  // The callback ran once, for the removal: adding the location did not call it. It receives
  // scheme and location without a section or key.
  EXPECT_EQ(erased, std::vector<std::wstring>{L"pxcfg://extra"});
  EXPECT_EQ(with_cache.ResolveStorePath(path(L"pxcfg://extra/S/K")), L"C:\\Data\\Store\\extra.ini");
  EXPECT_EQ(failure([&] { paths.AddStorePath(9, L"x", L"C:\\x.ini"); }),
            std::make_pair(13, std::string("Store type is unknown")));

  // Without a fallback the getter returns an empty path of store type 0 and doesn't throw;
  // ResetFallbackLocation leads back to an empty path.
  EXPECT_EQ(paths.GetFallbackLocation().GetStoreType(), 0);
  EXPECT_FALSE(paths.FallbackLocation());
  paths.SetFallbackLocation(2, L"config");
  EXPECT_EQ(paths.GetFallbackLocation().Text(), L"pxdef://config");
  EXPECT_EQ(paths.GetFallbackLocation().GetStoreType(), 2);
  paths.ResetFallbackLocation();
  EXPECT_TRUE(paths.GetFallbackLocation().Text().empty());
}

// The signed server list answers only from a file whose signature holds, read as it was checked, and takes no
// writes.
TEST_F(StorePaths, TheServerListAnswersOnlyFromASignedFile) {
  DoradStorePaths paths(lite, L"C:\\Data\\Store", L"C:\\Defs\\");
  const std::string text = "[servers]\r\nCorvilUrl=https://cfg.dorad.test/\r\n";
  std::vector<std::uint8_t> signed_bytes(text.begin(), text.end());
  plx::sign::sign_request request;
  request.kinds = {4};
  plx::sign::sign_bytes(signed_bytes, request);
  auto flipped = signed_bytes;
  flipped[10] ^= 0x01;  // inside the URL
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool answers;
  } cases[] = {
      {"unsigned", std::vector<std::uint8_t>(text.begin(), text.end()), false},
      {"signed", signed_bytes, true},
      {"one byte changed", flipped, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new SettingsLite for each case keeps an accessor of an earlier case from answering. The
    // file is written after fresh_paths is built, so the signed case also shows that the list
    // isn't read for good at construction.
    plx::settings_lite::SettingsLite fresh;
    DoradStorePaths fresh_paths(fresh, L"C:\\Data\\Store", L"C:\\Defs\\");
    plx::files::set_file_content(L"C:\\Defs\\servers.def", c.bytes.data(), c.bytes.size(),
                                 plx::files::content_create_always);
    const auto value = fresh.GetProperty(lite_path(L"pxdef://servers/servers/CorvilUrl"));
    EXPECT_EQ(value.has_value(), c.answers);
    if (value) {
      EXPECT_EQ(value->ToWString(), L"https://cfg.dorad.test/");
    }
  }
  EXPECT_EQ(failure([&] { lite.SetProperty(lite_path(L"pxdef://servers/servers/CorvilUrl"), Value(L"x")); }).first, 5);
}

}  // namespace
