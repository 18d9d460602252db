// The flat connector over the module's stores: its conversions, its refusals before any store is reached,
// and the access log's masking of secrets.
#include "framework/settings/src/property/stores/property_rpc_connector.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/settings/src/property/tests/module_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::ConfigurationStore;
using plx::settings::IniFileStore;
using plx::settings::MemoryStore;
using plx::settings::PropertyPath;
using plx::settings::RegistryStore;
using plx::settings::testing::module_test;
using plx::settings::testing::write_file;
using plx::settings::rpc::IPropertyRpcConnector;

class PropertyRpcConnector : public module_test {
 protected:
  // Builds the module through make(), so the fixture's module pointer can be used only after this
  // call. Tests that also write through the module therefore ask for the connector first, once,
  // and keep the reference.
  IPropertyRpcConnector& connector() {
    IPropertyRpcConnector* found = make().GetPropertyRpcConnector();
    EXPECT_NE(found, nullptr);
    return *found;
  }
  // Counts access lines in the recorded log. A result of 0 means something only after
  // SetStoreAccessLogging(true), which the tests that use this call first.
  std::size_t store_accesses() const { return logged("Property Store Access"); }
};

TEST_F(PropertyRpcConnector, WritesReadsAndDeletesReachTheModulesStores) {
  auto& rpc = connector();
  EXPECT_EQ(rpc.WriteString(ConfigurationStore, L"settings", L"S", L"Text", L"v"), 0);
  EXPECT_EQ(rpc.WriteInt32(ConfigurationStore, L"settings", L"S", L"Small", -5), 0);
  // The low half comes first and the high half second: 0x00000002 and 0x80000001 join to
  // 0x8000000100000002. The top bit of the high half is set, so the value is negative as a signed
  // number.
  EXPECT_EQ(rpc.WriteInt64(ConfigurationStore, L"settings", L"S", L"Large", 0x00000002u, 0x80000001u), 0);
  EXPECT_EQ(rpc.WriteBlob(ConfigurationStore, L"settings", L"S", L"Bytes", {1, 0xFF}), 0);
  std::wstring text;
  EXPECT_EQ(rpc.ReadString(ConfigurationStore, L"settings", L"S", L"Text", &text), 0);
  EXPECT_EQ(text, L"v");
  std::int32_t small = 0;
  EXPECT_EQ(rpc.ReadInt32(ConfigurationStore, L"settings", L"S", L"Small", &small), 0);
  EXPECT_EQ(small, -5);
  std::int64_t large = 0;
  EXPECT_EQ(rpc.ReadInt64(ConfigurationStore, L"settings", L"S", L"Large", &large), 0);
  EXPECT_EQ(large, static_cast<std::int64_t>(0x8000000100000002ull)) << "high half, then low half";
  plx::settings_lite::Blob bytes;
  EXPECT_EQ(rpc.ReadBlob(ConfigurationStore, L"settings", L"S", L"Bytes", &bytes), 0);
  EXPECT_EQ(bytes, (plx::settings_lite::Blob{1, 0xFF}));
  // Filled with other characters so that the terminator found below must have been written by the
  // call.
  wchar_t buffer[2] = {L'x', L'x'};
  // The number -5 is read as the text "-5", which needs three characters with its terminator. The
  // buffer has two, so the answer is 122, and the buffer still holds as much as fits, "-",
  // properly terminated.
  EXPECT_EQ(rpc.ReadStringToBuffer(ConfigurationStore, L"settings", L"S", L"Small", buffer, 2), 122);
  EXPECT_EQ(std::wstring(buffer), L"-");

  std::vector<PropertyPath> paths;
  EXPECT_EQ(rpc.Enumerate(ConfigurationStore, L"settings", L"S", &paths), 0);
  std::vector<std::wstring> keys;
  for (const auto& path : paths) keys.emplace_back(path.Key());
  // Sorted first so that the test does not depend on the order in which the store lists its keys.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"Bytes", L"Large", L"Small", L"Text"}));

  // The next read answers 3, the code for a property that is not there, just as after an explicit
  // Delete.
  EXPECT_EQ(rpc.WriteString(ConfigurationStore, L"settings", L"S", L"Text", nullptr), 0) << "a null value deletes";
  EXPECT_EQ(rpc.ReadString(ConfigurationStore, L"settings", L"S", L"Text", &text), 3);
  EXPECT_EQ(rpc.Delete(ConfigurationStore, L"settings", L"S", L"Small"), 0);
  EXPECT_EQ(rpc.ReadInt32(ConfigurationStore, L"settings", L"S", L"Small", &small), 3);
}

TEST_F(PropertyRpcConnector, DoubledQuotesAreUnquotedOnlyInFileStores) {
  // Written before the module is built. The doubled quotes lose one of each pair on reading, so
  // ''abc'' in the file arrives as 'abc'.
  write_file(L"C:\\Data\\settings.ini", "[S]\r\nK=''abc''\r\n");
  auto& rpc = connector();
  // Goes through the module because the connector refuses registry writes with 5. The connector
  // later names the same value in three pieces: location LocalMachine, section
  // Software/Tolvar/Test and key K.
  ASSERT_EQ(module->SetPropertyString(PropertyPath(L"registry://LocalMachine/Software/Tolvar/Test/K"), L"''abc''"), 0);
  std::wstring text;
  EXPECT_EQ(rpc.ReadString(ConfigurationStore, L"settings", L"S", L"K", &text), 0);
  EXPECT_EQ(text, L"'abc'");
  EXPECT_EQ(rpc.ReadString(RegistryStore, L"LocalMachine", L"Software/Tolvar/Test", L"K", &text), 0);
  EXPECT_EQ(text, L"''abc''");
}

TEST_F(PropertyRpcConnector, NullPointersAnswer87BeforeAnyStoreAccess) {
  auto& rpc = connector();
  module->SetStoreAccessLogging(true);
  const wchar_t* l = L"settings";
  const wchar_t* s = L"S";
  const wchar_t* k = L"K";
  wchar_t buffer[4];
  std::wstring text;
  // Each call has exactly one null pointer among otherwise usable arguments, so an 87 can be
  // blamed on that argument alone. The name only labels a failed check. WriteString with a null
  // value is not among them, since that deletes the property.
  const std::vector<std::pair<const char*, std::function<std::int32_t()>>> calls = {
      {"ReadInt32", [&] { return rpc.ReadInt32(ConfigurationStore, l, s, k, nullptr); }},
      {"ReadInt64", [&] { return rpc.ReadInt64(ConfigurationStore, l, s, k, nullptr); }},
      {"ReadStringToBuffer", [&] { return rpc.ReadStringToBuffer(ConfigurationStore, l, s, k, nullptr, 4); }},
      {"ReadString", [&] { return rpc.ReadString(ConfigurationStore, l, s, k, nullptr); }},
      {"Enumerate", [&] { return rpc.Enumerate(ConfigurationStore, l, s, nullptr); }},
      {"ReadBlob", [&] { return rpc.ReadBlob(ConfigurationStore, l, s, k, nullptr); }},
      {"ReadString without location", [&] { return rpc.ReadString(ConfigurationStore, nullptr, s, k, &text); }},
      {"ReadStringToBuffer without section",
       [&] { return rpc.ReadStringToBuffer(ConfigurationStore, l, nullptr, k, buffer, 4); }},
      {"WriteInt32 without key", [&] { return rpc.WriteInt32(ConfigurationStore, l, s, nullptr, 1); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), 87) << name;
  EXPECT_EQ(store_accesses(), 0u);
}

TEST_F(PropertyRpcConnector, PathsAnotherProcessMayNotUseAnswer5AndTouchNoStore) {
  write_file(L"C:\\Data\\settings.ini", "[S]\r\nK=1\r\n");
  auto& rpc = connector();
  // Done before access logging starts, so this write is not counted and the later total of 0
  // covers the refused calls only.
  ASSERT_EQ(module->SetPropertyInt32(PropertyPath(L"registry://LocalMachine/Software/Tolvar/Test/R"), 7), 0);
  module->SetStoreAccessLogging(true);
  std::wstring text;
  std::int32_t number = 0;
  EXPECT_EQ(rpc.WriteInt32(RegistryStore, L"LocalMachine", L"Software/Tolvar/Test", L"R", 8), 5);
  EXPECT_EQ(rpc.Delete(RegistryStore, L"LocalMachine", L"Software/Tolvar/Test", L"R"), 5);
  // The file exists and holds K, so 5 is a refusal and not a missing value. The same file can be
  // read as ConfigurationStore "settings"; it is naming the file directly that is refused, for
  // reading and writing alike.
  EXPECT_EQ(rpc.ReadString(IniFileStore, L"C:\\Data\\settings.ini", L"S", L"K", &text), 5);
  EXPECT_EQ(rpc.WriteString(IniFileStore, L"C:\\Data\\other.ini", L"S", L"K", L"x"), 5);
  // A location that climbs out of the data folder with ".." is refused although the store kind
  // itself is allowed.
  EXPECT_EQ(rpc.ReadInt32(ConfigurationStore, L"..\\..\\x", L"S", L"K", &number), 5);
  EXPECT_EQ(rpc.WriteInt32(ConfigurationStore, L"..\\..\\x", L"S", L"K", 1), 5);
  EXPECT_EQ(store_accesses(), 0u);
  EXPECT_EQ(GetFileAttributesW(L"C:\\Data\\other.ini"), INVALID_FILE_ATTRIBUTES);
  // Reading the registry stays allowed, and the refused write left the value alone.
  EXPECT_EQ(rpc.ReadInt32(RegistryStore, L"LocalMachine", L"Software/Tolvar/Test", L"R", &number), 0);
  EXPECT_EQ(number, 7);
}

TEST_F(PropertyRpcConnector, TheAccessLogMasksSecretValues) {
  auto& rpc = connector();
  // Switched on before the first write, so that all three accesses below leave a line.
  module->SetStoreAccessLogging(true);
  EXPECT_EQ(rpc.WriteString(MemoryStore, L"m", L"S", L"ApiToken", L"hunter2"), 0);
  EXPECT_EQ(rpc.WriteString(MemoryStore, L"m", L"S", L"Colour", L"blue"), 0);
  std::wstring text;
  EXPECT_EQ(rpc.ReadString(MemoryStore, L"m", L"S", L"ApiToken", &text), 0);
  // Masking touches the log line only; the caller still receives the real value.
  EXPECT_EQ(text, L"hunter2");
  // Two writes and one read. The write and the read of ApiToken give the two masked lines, and the
  // write of Colour gives the one line that shows its value. The two writes use the same store and
  // section, so the key is what marks the value as secret.
  EXPECT_EQ(store_accesses(), 3u);
  EXPECT_EQ(logged("hunter2"), 0u);
  EXPECT_EQ(logged("***"), 2u);
  EXPECT_EQ(logged("blue"), 1u);
}

}  // namespace
