#include "framework/settings/src/property/stores/property_store_server.h"

#include <gtest/gtest.h>

#include "framework/settings/src/property/settings_module.h"
#include "framework/settings/src/property/tests/module_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::PropertyPath;
using plx::settings::testing::module_test;
using plx::settings::testing::write_file;

class PropertyStoreServer : public module_test {};

TEST_F(PropertyStoreServer, FileStoresLoseDoubledQuotes) {
  write_file(L"C:\\Data\\settings.ini", "[S]\r\nA=''abc''\r\nB=''a''\r\nC=''''\r\nD='abc'\r\nE=''a\r\nF=\"\"q\"\"\r\n");
  auto& settings = make();
  const struct {
    const wchar_t* key;
    const wchar_t* text;
  } cases[] = {{L"A", L"'abc'"}, {L"B", L"'a'"}, {L"C", L"''"}, {L"D", L"'abc'"}, {L"E", L"''a"}, {L"F", L"\"q\""}};
  for (const auto& c : cases) {
    std::wstring text;
    EXPECT_EQ(settings.StoreServer().ReadString(PropertyPath(std::wstring(L"pxcfg://settings/S/") + c.key), text), 0);
    EXPECT_EQ(text, c.text) << c.key;
  }
  ASSERT_EQ(settings.SetPropertyString(PropertyPath(L"mem://m/S/A"), L"''abc''"), 0);
  std::wstring text;
  EXPECT_EQ(settings.StoreServer().ReadString(PropertyPath(L"mem://m/S/A"), text), 0);
  EXPECT_EQ(text, L"''abc''");
  // Only a default: 3567 and its text; into a buffer 0.
  EXPECT_EQ(settings.StoreServer().ReadString(PropertyPath(L"pxcfg://settings/Common/LogMaxSize"), text), 0xDEF);
  EXPECT_EQ(text, L"4096");
  wchar_t buffer[8] = {};
  EXPECT_EQ(settings.StoreServer().ReadStringToBuffer(PropertyPath(L"pxcfg://settings/Common/LogMaxSize"), buffer, 8), 0);
  EXPECT_STREQ(buffer, L"4096");
}

// The access log writes one line per operation; values of secret keys never appear in it.
TEST_F(PropertyStoreServer, TheAccessLogMasksSecrets) {
  auto& settings = make();
  settings.SetStoreAccessLogging(true);
  plx::log::testing::calls().clear();
  std::wstring text;
  EXPECT_EQ(settings.StoreServer().ReadString(PropertyPath(L"pxcfg://settings/S/Missing"), text), 3);
  EXPECT_EQ(logged("Result: 3, Operation: read, StoreType: 1, StorePath: 'settings', Section: 'S', Key: 'Missing'"), 1u);
  EXPECT_EQ(settings.SetPropertyString(PropertyPath(L"pxcfg://settings/Common/ARCPassword"), L"hunter2"), 0);
  EXPECT_EQ(settings.SetPropertyString(PropertyPath(L"pxcfg://settings/StreamBack/Key"), L"k3y-material"), 0);
  EXPECT_EQ(settings.SetPropertyString(PropertyPath(L"pxcfg://settings/Common/Plain"), L"visible"), 0);
  EXPECT_EQ(settings.GetPropertyOrDefaultString(PropertyPath(L"pxcfg://settings/Common/ARCPassword"), L""), L"hunter2");
  EXPECT_EQ(logged("hunter2"), 0u);
  EXPECT_EQ(logged("k3y-material"), 0u);
  EXPECT_EQ(logged("Key: 'ARCPassword', Value: Variant(wstring: ***)"), 2u);  // the write and the read
  EXPECT_EQ(logged("Value: Variant(wstring: 'visible')"), 1u);
  // A write without a key deletes and is logged so.
  EXPECT_EQ(settings.StoreServer().Write(plx::settings::MakePropertyPath(1, L"settings", L"Common", L""),
                                         plx::settings_lite::Value(1)),
            0);
  EXPECT_EQ(logged("Operation: delete, StoreType: 1, StorePath: 'settings', Section: 'Common', Key: ''"), 1u);
  EXPECT_EQ(settings.GetPropertyOrDefaultString(PropertyPath(L"pxcfg://settings/Common/Plain"), L"gone"), L"gone");

  EXPECT_TRUE(plx::settings::IsSecretKey(L"UsePassword"));
  EXPECT_TRUE(plx::settings::IsSecretKey(L"apikey"));
  EXPECT_FALSE(plx::settings::IsSecretKey(L"KeyId"));
  EXPECT_FALSE(plx::settings::IsSecretKey(L"LogMaxSize"));
}

}  // namespace
