#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/root/queries/registry_queries.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::root::OpenKeyByRootName;
using plx::root::ReadRegistryString;

class RegistryQueries : public plx::testing::machine_test {};

TEST_F(RegistryQueries, RootNamesAreExact) {
  struct row {
    const wchar_t* name;
    DWORD result;
  };
  const row rows[] = {
      {L"HKEY_LOCAL_MACHINE", ERROR_SUCCESS}, {L"HKEY_CURRENT_USER", ERROR_SUCCESS},
      {L"HKEY_CLASSES_ROOT", ERROR_SUCCESS},  {L"HKEY_USERS", ERROR_SUCCESS},
      {L"hkey_local_machine", ERROR_INVALID_PARAMETER}, {L"HKLM", ERROR_INVALID_PARAMETER},
      {L"HKEY_CURRENT_CONFIG", ERROR_INVALID_PARAMETER}, {L"", ERROR_INVALID_PARAMETER},
  };
  for (const row& r : rows) {
    HKEY key = nullptr;
    EXPECT_EQ(OpenKeyByRootName(r.name, L"", KEY_READ, &key, nullptr, nullptr), r.result)
        << plx::platform::to_utf8(r.name);
    if (key) RegCloseKey(key);
  }
  HKEY key = nullptr;
  EXPECT_EQ(OpenKeyByRootName(nullptr, L"SOFTWARE", KEY_READ, &key, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenKeyByRootName(L"HKEY_LOCAL_MACHINE", nullptr, KEY_READ, &key, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenKeyByRootName(L"HKEY_LOCAL_MACHINE", L"SOFTWARE", KEY_READ, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenKeyByRootName(L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\NoSuchKey", KEY_READ, &key, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryQueries, CreatesUnderANameOrAGivenRoot) {
  HKEY key = nullptr;
  bool created = false;
  ASSERT_EQ(OpenKeyByRootName(L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Dorad\\Q", KEY_ALL_ACCESS, &key, nullptr, &created),
            ERROR_SUCCESS);
  EXPECT_TRUE(created);
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(key, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(OpenKeyByRootName(L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Dorad\\Q", KEY_READ, &key, nullptr, &created),
            ERROR_SUCCESS);
  EXPECT_FALSE(created);
  RegCloseKey(key);

  // A given root wins over the name, even a name that would be refused.
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, &software), ERROR_SUCCESS);
  ASSERT_EQ(OpenKeyByRootName(L"bogus", L"Dorad\\Q", KEY_READ, &key, software, nullptr), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  RegCloseKey(key);
  RegCloseKey(software);
}

TEST_F(RegistryQueries, ReadsStringsOfAnyLengthAndType) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Dorad", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const auto set_text = [&](const wchar_t* name, DWORD type, const std::wstring& text) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  };
  const std::wstring long_text(700, L'x');  // more than the first 260-character buffer
  set_text(L"short", REG_SZ, L"C:\\Program Files\\Dorad \U0001F600");
  set_text(L"long", REG_EXPAND_SZ, long_text);
  const std::wstring exact(259, L'y');  // with its terminator exactly the first buffer
  set_text(L"exact", REG_SZ, exact);
  const auto image = plx::platform::to_utf16le(std::wstring(L"bin\0\0", 5));
  ASSERT_EQ(RegSetValueExW(key, L"binary", 0, REG_BINARY, image.data(), static_cast<DWORD>(image.size())),
            ERROR_SUCCESS);

  std::wstring text;
  ASSERT_EQ(ReadRegistryString(key, L"short", text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"C:\\Program Files\\Dorad \U0001F600");
  ASSERT_EQ(ReadRegistryString(key, L"long", text), ERROR_SUCCESS);
  EXPECT_EQ(text, long_text);
  ASSERT_EQ(ReadRegistryString(key, L"exact", text), ERROR_SUCCESS);
  EXPECT_EQ(text, exact);
  ASSERT_EQ(ReadRegistryString(key, L"binary", text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"bin");
  EXPECT_EQ(ReadRegistryString(key, L"missing", text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadRegistryString(key, nullptr, text), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ReadRegistryString(nullptr, L"short", text), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

}  // namespace
