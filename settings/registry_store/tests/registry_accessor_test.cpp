#include "settings/registry_store/registry_accessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "settings/accessors/tests/recorded_changes.h"
#include "settings/values/tests/failure.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings_accessor::ChangeType;
using plx::settings_accessor::RegistryAccessor;
using plx::settings_accessor::testing::change_log;
using plx::settings_accessor::testing::recorded;
using plx::settings_lite::Blob;
using plx::settings_lite::Value;
using plx::settings_lite::WStringList;

const wchar_t* const k_store = L"SOFTWARE\\Dorad Software\\Store";

using plx::settings_lite::testing::failure;

struct raw_value {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
  LSTATUS status = ERROR_SUCCESS;
};

raw_value query(const std::wstring& subkey, const wchar_t* name) {
  raw_value out;
  HKEY key = nullptr;
  out.status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (out.status != ERROR_SUCCESS) return out;
  DWORD size = 0;
  out.status = RegQueryValueExW(key, name, nullptr, &out.type, nullptr, &size);
  out.bytes.resize(size);
  if (out.status == ERROR_SUCCESS) out.status = RegQueryValueExW(key, name, nullptr, &out.type, out.bytes.data(), &size);
  RegCloseKey(key);
  return out;
}

void put(const std::wstring& subkey, const wchar_t* name, DWORD type, std::vector<BYTE> bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Text data as the registry functions take it: wide characters.
std::vector<BYTE> chars(const std::wstring& text) {
  const auto* first = reinterpret_cast<const BYTE*>(text.data());
  return std::vector<BYTE>(first, first + text.size() * sizeof(wchar_t));
}

class RegistryStore : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::log::testing::calls().clear();
  }
  std::size_t logged(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (std::string(call.wide.begin(), call.wide.end()).rfind(prefix, 0) == 0) ++n;
    }
    return n;
  }
};

TEST_F(RegistryStore, EachKindHasOneRegistryType) {
  RegistryAccessor store(HKEY_LOCAL_MACHINE, L"SOFTWARE/Dorad Software/Store");
  EXPECT_FALSE(store.Read(L"s", L"k"));
  EXPECT_EQ(query(k_store, L"k").status, ERROR_FILE_NOT_FOUND);  // a read creates nothing
  const struct {
    const wchar_t* name;
    Value written;
    DWORD type;
    std::vector<BYTE> bytes;
    Value read;
  } cases[] = {
      {L"bool", Value(true), REG_DWORD, {1, 0, 0, 0}, Value(std::uint32_t{1})},
      {L"int32", Value(std::int32_t{-1}), REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, Value(std::uint32_t{4294967295u})},
      {L"int64", Value(std::int64_t{-2}), REG_QWORD, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       Value(std::uint64_t{0xFFFFFFFFFFFFFFFEu})},
      {L"uint32", Value(std::uint32_t{7}), REG_DWORD, {7, 0, 0, 0}, Value(std::uint32_t{7})},
      {L"text", Value(L"A\U0001F600"), REG_SZ, chars(std::wstring(L"A\U0001F600\0", 3)), Value(L"A\U0001F600")},
      {L"list", Value(WStringList{L"a", L""}), REG_MULTI_SZ, chars(std::wstring(L"a\0\0\0", 4)),
       Value(WStringList{L"a", L""})},
      {L"none", Value(WStringList{}), REG_MULTI_SZ, {}, Value(WStringList{})},
      {L"bytes", Value(Blob{1, 2, 3}), REG_BINARY, {1, 2, 3}, Value(Blob{1, 2, 3})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
    store.Write(L"a/b", c.name, c.written);
    const raw_value raw = query(std::wstring(k_store) + L"\\a\\b", c.name);
    EXPECT_EQ(raw.status, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, c.type);
    EXPECT_EQ(raw.bytes, c.bytes);
    const auto value = store.Read(L"a/b", c.name);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->value, c.read.value);
  }
  EXPECT_EQ(failure([&] { store.Write(L"s", L"k", Value()); }),
            std::make_pair(50, std::string("settings_lite cannot write std::monostate to registry")));
  EXPECT_EQ(failure([&] { store.Write(L"s", L"k", Value("narrow")); }),
            std::make_pair(50, std::string("settings_lite cannot write ANSI strings to registry")));
  EXPECT_EQ(query(std::wstring(k_store) + L"\\s", L"k").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(store.Enumerate(L"a").size(), 0u);  // subkeys are no keys of the section
  EXPECT_EQ(store.Enumerate(L"a/b").size(), std::size(cases));
  EXPECT_TRUE(store.Enumerate(L"missing").empty());
}

TEST_F(RegistryStore, ValuesOfOtherTypesOrSizesAreRefused) {
  const std::wstring section = std::wstring(k_store) + L"\\s";
  put(section, L"expand", REG_EXPAND_SZ, chars(std::wstring(L"%TEMP%\0", 7)));
  put(section, L"short", REG_DWORD, {1, 2});
  put(section, L"shortq", REG_QWORD, {1, 2, 3, 4});
  put(section, L"nul", REG_SZ, chars(std::wstring(L"a\0b\0\0", 5)));
  std::vector<BYTE> odd = chars(L"A");
  odd.push_back(0x42);  // a last partial character
  put(section, L"odd", REG_SZ, odd);
  put(section, L"multi", REG_MULTI_SZ, chars(std::wstring(L"a\0b\0\0", 5)));
  put(section, L"pair", REG_MULTI_SZ, chars(std::wstring(L"\0\0", 2)));
  put(section, L"one", REG_MULTI_SZ, chars(std::wstring(L"x", 1)));
  RegistryAccessor store(HKEY_LOCAL_MACHINE, k_store);
  EXPECT_EQ(failure([&] { store.Read(L"s", L"expand"); }).first, 1630);
  EXPECT_EQ(failure([&] { store.Read(L"s", L"short"); }).first, 13);
  EXPECT_EQ(failure([&] { store.Read(L"s", L"shortq"); }).first, 13);
  EXPECT_EQ(store.Read(L"s", L"nul")->ToWString(), std::wstring(L"a\0b", 3));  // trailing NULs go, inner ones stay
  EXPECT_EQ(store.Read(L"s", L"odd")->ToWString(), L"A");
  EXPECT_EQ(store.Read(L"s", L"multi")->ToWStringList(), (WStringList{L"a", L"b"}));
  EXPECT_EQ(store.Read(L"s", L"pair")->ToWStringList(), WStringList{L""});
  EXPECT_EQ(store.Read(L"s", L"one")->ToWStringList(), WStringList{});
}

TEST_F(RegistryStore, OwnChangesAreReportedOnce) {
  RegistryAccessor store(HKEY_LOCAL_MACHINE, k_store);
  change_log log;
  log.attach(store);
  store.Write(L"s", L"k", Value(L"one"));
  store.Write(L"s", L"k", Value(L"one"));   // equal: no report
  store.Write(L"s", L"k", Value(L"two"));
  store.Write(L"s", L"n", Value(std::int32_t{5}));
  store.Write(L"s", L"n", Value(std::uint32_t{5}));  // reads back as uint32 5: equal
  store.DeleteValue(L"s", L"missing");              // reported although missing
  store.DeleteValue(L"s", L"k");
  EXPECT_EQ(log.take(), (std::vector<recorded>{{ChangeType::Added, L"s", L"k", Value(L"one")},
                                               {ChangeType::Modified, L"s", L"k", Value(L"two")},
                                               {ChangeType::Added, L"s", L"n", Value(std::int32_t{5})},
                                               {ChangeType::Removed, L"s", L"missing", Value()},
                                               {ChangeType::Removed, L"s", L"k", Value()}}));
  // The watcher reports another writer's change, and nothing of the own changes before it.
  put(std::wstring(k_store) + L"\\s", L"other", REG_SZ, chars(std::wstring(L"x\0", 2)));
  EXPECT_EQ(log.wait_for(1), (std::vector<recorded>{{ChangeType::Added, L"s", L"other", Value(L"x")}}));
  store.DeleteSection(L"s");
  EXPECT_EQ(log.take(), (std::vector<recorded>{{ChangeType::Removed, L"s", L"n", Value(std::monostate{})},
                                               {ChangeType::Removed, L"s", L"other", Value()}}));
  put(std::wstring(k_store) + L"\\t", L"late", REG_DWORD, {9, 0, 0, 0});
  EXPECT_EQ(log.wait_for(1), (std::vector<recorded>{{ChangeType::Added, L"t", L"late", Value(std::uint32_t{9})}}));
}

// The registry keeps its own spelling of key and value names: own changes spelt in another letter case are
// still known as own when the watcher sees them.
TEST_F(RegistryStore, OwnChangesInAnotherLetterCaseAreReportedOnce) {
  put(std::wstring(k_store) + L"\\Sec", L"Name", REG_SZ, chars(std::wstring(L"one\0", 4)));
  put(std::wstring(k_store) + L"\\Sec", L"Gone", REG_SZ, chars(std::wstring(L"old\0", 4)));
  RegistryAccessor store(HKEY_LOCAL_MACHINE, k_store);
  change_log log;
  log.attach(store);
  EXPECT_EQ(store.Read(L"Sec", L"Name")->ToWString(), L"one");  // starts the watching
  store.Write(L"sec", L"NAME", Value(L"two"));
  store.DeleteValue(L"SEC", L"gone");
  EXPECT_EQ(log.take(), (std::vector<recorded>{{ChangeType::Modified, L"sec", L"NAME", Value(L"two")},
                                               {ChangeType::Removed, L"SEC", L"gone", Value()}}));
  put(std::wstring(k_store) + L"\\Sec", L"other", REG_SZ, chars(std::wstring(L"x\0", 2)));
  EXPECT_EQ(log.wait_for(1), (std::vector<recorded>{{ChangeType::Added, L"Sec", L"other", Value(L"x")}}));
}

TEST_F(RegistryStore, OtherWritersChangesReachTheCallback) {
  put(std::wstring(k_store) + L"\\s\\deep", L"v", REG_SZ, chars(std::wstring(L"1\0", 2)));
  RegistryAccessor store(HKEY_LOCAL_MACHINE, k_store);
  change_log log;
  log.attach(store);
  EXPECT_EQ(store.Read(L"s/deep", L"v")->ToWString(), L"1");  // starts the watching
  put(std::wstring(k_store) + L"\\s\\deep", L"v", REG_SZ, chars(std::wstring(L"1\0", 2)));  // same bytes
  put(std::wstring(k_store) + L"\\s\\deep", L"v", REG_SZ, chars(std::wstring(L"2\0", 2)));
  EXPECT_EQ(log.wait_for(1), (std::vector<recorded>{{ChangeType::Modified, L"s/deep", L"v", Value(L"2")}}));
  put(std::wstring(k_store) + L"\\s", L"x", REG_EXPAND_SZ, chars(std::wstring(L"%A%\0", 4)));
  EXPECT_EQ(log.wait_for(1), (std::vector<recorded>{{ChangeType::Added, L"s", L"x", Value()}}));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, k_store, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeW(key, L"s"), ERROR_SUCCESS);
  RegCloseKey(key);
  auto removed = log.wait_for(2);
  std::sort(removed.begin(), removed.end(), [](const recorded& a, const recorded& b) { return a.key < b.key; });
  EXPECT_EQ(removed, (std::vector<recorded>{{ChangeType::Removed, L"s/deep", L"v", Value()},
                                            {ChangeType::Removed, L"s", L"x", Value()}}));
  // Watching stops with monitoring.
  store.DisableMonitoring();
  put(std::wstring(k_store) + L"\\s", L"after", REG_DWORD, {1, 0, 0, 0});
  store.Write(L"s", L"own", Value(L"o"));
  EXPECT_EQ(log.take(), (std::vector<recorded>{{ChangeType::Added, L"s", L"own", Value(L"o")}}));
}

TEST_F(RegistryStore, FailingWritesAreLoggedOncePerRun) {
  RegistryAccessor store(HKEY_LOCAL_MACHINE, k_store);
  store.DisableNotifications();
  store.Write(L"locked", L"k", Value(L"v"));
  ASSERT_EQ(plx::platform::set_registry_access_denied(HKEY_LOCAL_MACHINE, (std::wstring(k_store) + L"\\locked").c_str(),
                                                      true),
            ERROR_SUCCESS);
  EXPECT_EQ(failure([&] { store.DeleteSection(L"locked"); }).first, ERROR_ACCESS_DENIED);
  EXPECT_EQ(failure([&] { store.DeleteSection(L"locked"); }).first, ERROR_ACCESS_DENIED);
  EXPECT_EQ(logged("failed to write to registry key"), 1u);
  store.Write(L"open", L"k", Value(L"v"));
  EXPECT_EQ(failure([&] { store.DeleteSection(L"locked"); }).first, ERROR_ACCESS_DENIED);
  EXPECT_EQ(logged("failed to write to registry key SOFTWARE\\Dorad Software\\Store\\locked\\ (5)"), 2u);
}

TEST_F(RegistryStore, ADeletedStoreKeyIsOpenedAgain) {
  RegistryAccessor store(HKEY_LOCAL_MACHINE, k_store);
  store.DisableNotifications();
  store.Write(L"s", L"k", Value(L"v"));
  ASSERT_TRUE(store.Read(L"s", L"k"));
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, k_store), ERROR_SUCCESS);  // the key with its subtree
  EXPECT_FALSE(store.Read(L"s", L"k"));
  store.Write(L"s", L"k", Value(L"again"));
  EXPECT_EQ(store.Read(L"s", L"k")->ToWString(), L"again");
}

}  // namespace
