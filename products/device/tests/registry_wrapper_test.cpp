// The registry wrapper over the machine's registry: every slot reaches the registry function it forwards to
// (checked through the Windows API on the side), a failed read answers the code the function left, and the
// view flag is passed through so that the 32-bit view lands under WOW6432Node.
#include "products/device/registry_wrapper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/windows.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"

namespace plx::registry {
namespace {

constexpr const wchar_t* kKey = L"SOFTWARE\\WrapperTest";

class RegistryWrapper : public testing::machine_test {
 protected:
  // The raw value through the API, in the view asked for.
  static std::pair<DWORD, std::vector<BYTE>> api_value(const wchar_t* name, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return {};
    DWORD type = 0;
    DWORD size = 0;
    RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    std::vector<BYTE> bytes(size);
    RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size);
    RegCloseKey(key);
    return {type, bytes};
  }
  static std::vector<BYTE> bytes_of(const void* data, std::size_t size) {
    const BYTE* p = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(p, p + size);
  }

  std::shared_ptr<IRegistryWrapper> wrapper = CRegistryWrapper::Factory().Create();
};

TEST_F(RegistryWrapper, WritesReachTheRegistryWithTheirTypesAndReadsGiveThemBack) {
  const DWORD dword = 0x01020304;
  const std::uint64_t qword = 0x0102030405060708ULL;
  const BYTE raw[] = {1, 0, 255};
  ASSERT_EQ(wrapper->SetDword(HKEY_LOCAL_MACHINE, kKey, L"d", dword, 0), 0);
  ASSERT_EQ(wrapper->SetQword(HKEY_LOCAL_MACHINE, kKey, L"q", qword, 0), 0);
  ASSERT_EQ(wrapper->SetRaw(HKEY_LOCAL_MACHINE, kKey, L"r", raw, sizeof(raw), REG_BINARY, 0), 0);
  ASSERT_EQ(wrapper->SetString(HKEY_LOCAL_MACHINE, kKey, L"s", L"text", REG_SZ, 0), 0);
  const wchar_t multi[] = L"a\0b\0";
  ASSERT_EQ(wrapper->SetRaw(HKEY_LOCAL_MACHINE, kKey, L"m", multi, sizeof(multi), REG_MULTI_SZ, 0), 0);

  EXPECT_EQ(api_value(L"d"), std::make_pair(DWORD(REG_DWORD), bytes_of(&dword, 4)));
  EXPECT_EQ(api_value(L"q"), std::make_pair(DWORD(REG_QWORD), bytes_of(&qword, 8)));
  EXPECT_EQ(api_value(L"r"), std::make_pair(DWORD(REG_BINARY), bytes_of(raw, sizeof(raw))));
  EXPECT_EQ(api_value(L"s").first, DWORD(REG_SZ));

  DWORD d = 0;
  std::uint64_t q = 0;
  std::wstring s;
  std::vector<std::wstring> m;
  std::vector<BYTE> bytes;
  DWORD type = 0;
  EXPECT_EQ(wrapper->GetDword(HKEY_LOCAL_MACHINE, kKey, L"d", d, 0), 0);
  EXPECT_EQ(d, dword);
  EXPECT_EQ(wrapper->GetQword(HKEY_LOCAL_MACHINE, kKey, L"q", q, 0), 0);
  EXPECT_EQ(q, qword);
  EXPECT_EQ(wrapper->GetString(HKEY_LOCAL_MACHINE, kKey, L"s", s, 0), 0);
  EXPECT_EQ(s, L"text");
  EXPECT_EQ(wrapper->GetMultiString(HKEY_LOCAL_MACHINE, kKey, L"m", m, 0), 0);
  EXPECT_EQ(m, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(wrapper->QueryRaw(HKEY_LOCAL_MACHINE, kKey, L"r", bytes, type, 0), 0);
  EXPECT_EQ(bytes, bytes_of(raw, sizeof(raw)));
  EXPECT_EQ(type, DWORD(REG_BINARY));

  std::vector<std::pair<std::wstring, DWORD>> values;
  EXPECT_EQ(wrapper->EnumValues(HKEY_LOCAL_MACHINE, kKey, values, 0), 0);
  EXPECT_EQ(values.size(), 5u);
  EXPECT_TRUE(wrapper->ValueExists(HKEY_LOCAL_MACHINE, kKey, L"d", 0));
  EXPECT_EQ(wrapper->DeleteValue(HKEY_LOCAL_MACHINE, kKey, L"d", 0), 0);
  EXPECT_FALSE(wrapper->ValueExists(HKEY_LOCAL_MACHINE, kKey, L"d", 0));
  EXPECT_EQ(GetLastError(), 0u);  // absent, not failed
}

TEST_F(RegistryWrapper, ReadsOfAnotherTypeOrAMissingValueAnswerTheCodeTheFunctionLeft) {
  ASSERT_EQ(wrapper->SetString(HKEY_LOCAL_MACHINE, kKey, L"s", L"text", REG_SZ, 0), 0);
  ASSERT_EQ(wrapper->SetRaw(HKEY_LOCAL_MACHINE, kKey, L"short", "ab", 2, REG_DWORD, 0), 0);
  std::vector<std::wstring> m;
  DWORD d = 7;
  std::uint64_t q = 0;
  std::wstring s;
  struct row {
    const char* what;
    LONG got;
    LONG expected;
  };
  const row rows[] = {
      {"multi-string of a REG_SZ", wrapper->GetMultiString(HKEY_LOCAL_MACHINE, kKey, L"s", m, 0), ERROR_INVALID_DATA},
      {"dword of a REG_SZ", wrapper->GetDword(HKEY_LOCAL_MACHINE, kKey, L"s", d, 0), ERROR_INVALID_DATA},
      {"dword of 2 bytes", wrapper->GetDword(HKEY_LOCAL_MACHINE, kKey, L"short", d, 0), ERROR_INVALID_DATA},
      {"qword of a REG_SZ", wrapper->GetQword(HKEY_LOCAL_MACHINE, kKey, L"s", q, 0), ERROR_INVALID_DATA},
      {"missing string", wrapper->GetString(HKEY_LOCAL_MACHINE, kKey, L"none", s, 0), ERROR_FILE_NOT_FOUND},
      {"missing key", wrapper->GetString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Nowhere", L"s", s, 0), ERROR_FILE_NOT_FOUND},
      {"delete a missing value", wrapper->DeleteValue(HKEY_LOCAL_MACHINE, kKey, L"none", 0), ERROR_FILE_NOT_FOUND},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.expected) << r.what;
  EXPECT_EQ(d, 7u);  // untouched by the failed reads
}

TEST_F(RegistryWrapper, KeysAreCreatedEnumeratedOpenedAndDeletedInTheViewAsked) {
  ASSERT_EQ(wrapper->CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WrapperTest\\a", 0, KEY_WOW64_32KEY), 0);
  ASSERT_EQ(wrapper->CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WrapperTest\\b", 0, KEY_WOW64_32KEY), 0);
  // The 32-bit view is the WOW6432Node branch of the 64-bit one.
  HKEY direct = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\WrapperTest\\a", 0,
                          KEY_QUERY_VALUE | KEY_WOW64_64KEY, &direct),
            ERROR_SUCCESS);
  RegCloseKey(direct);
  const std::wstring path = kKey;
  for (REGSAM access : {REGSAM(0), REGSAM(KEY_WOW64_64KEY), REGSAM(0x300), REGSAM(KEY_READ)}) {
    EXPECT_FALSE(wrapper->KeyExists(HKEY_LOCAL_MACHINE, path.c_str(), path.size(), access)) << access;
  }
  EXPECT_TRUE(wrapper->KeyExists(HKEY_LOCAL_MACHINE, path.c_str(), path.size(), KEY_WOW64_32KEY));
  // Only the given length of the path counts.
  const std::wstring longer = path + L"\\a\\more";
  EXPECT_TRUE(wrapper->KeyExists(HKEY_LOCAL_MACHINE, longer.c_str(), path.size() + 2, KEY_WOW64_32KEY));

  std::vector<std::wstring> names;
  EXPECT_EQ(wrapper->EnumSubkeys(HKEY_LOCAL_MACHINE, kKey, names, KEY_WOW64_32KEY), 0);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(wrapper->EnumSubkeys(HKEY_LOCAL_MACHINE, kKey, names, KEY_WOW64_64KEY), ERROR_FILE_NOT_FOUND);

  HKEY opened = nullptr;
  EXPECT_EQ(wrapper->OpenKey(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, KEY_WOW64_64KEY, opened),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(wrapper->OpenKey(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, KEY_WOW64_32KEY, opened), 0);
  EXPECT_EQ(wrapper->CloseKey(opened), 0);

  EXPECT_EQ(wrapper->DeleteKeyTree(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY), 0);
  EXPECT_FALSE(wrapper->KeyExists(HKEY_LOCAL_MACHINE, path.c_str(), path.size(), KEY_WOW64_32KEY));
}

TEST_F(RegistryWrapper, NotifyChangeSignalsTheEventOnAChangeAndRaisesOnABadHandle) {
  ASSERT_EQ(wrapper->CreateKey(HKEY_LOCAL_MACHINE, kKey, 0, 0), 0);
  HKEY opened = nullptr;
  ASSERT_EQ(wrapper->OpenKey(HKEY_LOCAL_MACHINE, kKey, 0, KEY_NOTIFY | KEY_QUERY_VALUE, 0, opened), 0);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  wrapper->NotifyChange(opened, true, REG_NOTIFY_CHANGE_LAST_SET, event);
  EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
  ASSERT_EQ(wrapper->SetDword(HKEY_LOCAL_MACHINE, kKey, L"d", 1, 0), 0);
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(wrapper->CloseKey(opened), 0);
  EXPECT_ANY_THROW(wrapper->NotifyChange(reinterpret_cast<HKEY>(0x7777), false, REG_NOTIFY_CHANGE_LAST_SET, event));
  CloseHandle(event);
}

}  // namespace
}  // namespace plx::registry
