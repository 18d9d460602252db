// Key objects that change the registry: creating (with the backup-restore retry), writing, deleting and
// removing keys, volatile keys along a path, key information and kernel paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/base/native.h"
#include "platform/objects/objects.h"
#include "platform/security/security.h"
#include "platform/machine/time/time.h"
#include "system/registry/key.h"
#include "system/registry/tests/test_support.h"
#include "tests/support/machine_fixture.h"

namespace plx::registry {
namespace {

constexpr const wchar_t* k_base = L"SOFTWARE\\Dorad\\Ops";
using testing::set_privilege;

class registry_key_operations : public plx::testing::machine_test {
 protected:
  static key_vessel at(const std::wstring& relative) {
    return key_path(relative.empty() ? std::wstring(k_base) : std::wstring(k_base) + L"\\" + relative);
  }
  static bool raw_exists(const std::wstring& relative) {
    HKEY handle = nullptr;
    const std::wstring path = std::wstring(k_base) + (relative.empty() ? L"" : L"\\" + relative);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
  }
  static void create_raw(const std::wstring& relative, DWORD options) {
    HKEY handle = nullptr;
    const std::wstring path = std::wstring(k_base) + L"\\" + relative;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS,
                                             nullptr, &handle, nullptr));
    RegCloseKey(handle);
  }
};

TEST_F(registry_key_operations, writing_through_a_path_creates_every_missing_key_and_the_typed_writers_round_trip) {
  const key_vessel deep = at(L"A\\B\\C");
  deep.write_dword(L"d", 7);
  deep.write_qword(L"q", 0x1122334455667788ULL);
  deep.write_string(L"s", L"text");
  deep.write_empty_string(L"e");
  const BYTE bytes[] = {1, 2, 3};
  deep.write_binary(L"b", bytes, sizeof(bytes));
  EXPECT_EQ(7u, deep.query_dword(L"d"));
  EXPECT_EQ(0x1122334455667788ULL, deep.query_qword(L"q"));
  EXPECT_EQ(L"text", deep.query_string(L"s"));
  EXPECT_EQ(L"", deep.query_string(L"e"));
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), deep.query_binary(L"b"));
  // The string is stored with exactly one terminator.
  DWORD size = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, (std::wstring(k_base) + L"\\A\\B\\C").c_str(), L"s",
                                        RRF_RT_ANY | RRF_NOEXPAND, nullptr, nullptr, &size));
  EXPECT_EQ(5 * sizeof(wchar_t), size);

  deep.delete_value(L"d");
  EXPECT_FALSE(deep.value_exists(L"d"));
  EXPECT_THROW(deep.delete_value(L"d"), exceptions::key_not_exists);
}

TEST_F(registry_key_operations, a_denied_create_is_retried_with_backup_restore_and_reports_the_second_code) {
  create_raw(L"Guarded", 0);
  const std::wstring guarded = std::wstring(k_base) + L"\\Guarded";
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::set_registry_access_denied(HKEY_LOCAL_MACHINE, guarded.c_str(), true));
  const key_vessel child = at(L"Guarded\\Child");

  set_privilege(SE_RESTORE_NAME, false);
  try {
    child.create();
    FAIL() << "created below a denied key without the restore privilege";
  } catch (const exceptions::insufficient_permissions& e) {
    EXPECT_STREQ("Insufficient registry permissions: Cannot create registry key "
                 "(on path: HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\\Ops\\Guarded\\Child)",
                 e.what());
  }
  EXPECT_FALSE(raw_exists(L"Guarded\\Child"));

  set_privilege(SE_RESTORE_NAME, true);
  DWORD disposition = 0;
  const key<> created(child.create(&disposition), true);
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  EXPECT_TRUE(raw_exists(L"Guarded\\Child"));
  child.write_dword(L"v", 1);  // writes take the same retry
  EXPECT_EQ(1u, child.query_dword(L"v"));
}

TEST_F(registry_key_operations, removing_deletes_the_key_itself_by_path_and_by_handle) {
  create_raw(L"ByPath\\Sub\\Leaf", 0);
  at(L"ByPath").write_dword(L"v", 1);
  at(L"ByPath").remove();
  EXPECT_FALSE(raw_exists(L"ByPath"));

  create_raw(L"ByHandle\\Sub", 0);
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(k_base) + L"\\ByHandle").c_str(), 0,
                                         KEY_ALL_ACCESS, &handle));
  const key_vessel by_handle(handle, true);
  EXPECT_EQ(L"\\REGISTRY\\MACHINE\\SOFTWARE\\Dorad\\Ops\\ByHandle", by_handle.kernel_path());
  by_handle.remove();
  EXPECT_FALSE(raw_exists(L"ByHandle"));  // the key itself, not only its contents
  EXPECT_FALSE(by_handle.exists());       // the handle now names a deleted key

  create_raw(L"Tree\\Sub", 0);
  at(L"Tree").write_dword(L"v", 1);
  at(L"Tree").delete_tree();
  EXPECT_TRUE(raw_exists(L"Tree"));
  EXPECT_FALSE(raw_exists(L"Tree\\Sub"));
  EXPECT_FALSE(at(L"Tree").value_exists(L"v"));
}

TEST_F(registry_key_operations, remove_volatile_in_path_removes_the_first_volatile_prefix) {
  create_raw(L"A", 0);
  create_raw(L"A\\B", REG_OPTION_VOLATILE);
  create_raw(L"A\\B\\C", REG_OPTION_VOLATILE);
  EXPECT_FALSE(at(L"A").is_volatile());
  EXPECT_TRUE(at(L"A\\B").is_volatile());

  EXPECT_TRUE(at(L"A\\B\\C").remove_volatile_in_path());
  EXPECT_TRUE(raw_exists(L"A"));
  EXPECT_FALSE(raw_exists(L"A\\B"));
  EXPECT_FALSE(at(L"A").remove_volatile_in_path());
  // A path whose prefix does not exist yet has nothing volatile in it: false, not key_not_exists.
  EXPECT_FALSE(at(L"A\\Missing\\Deeper").remove_volatile_in_path());
  EXPECT_THROW(at(L"Missing").is_volatile(), exceptions::key_not_exists);
}

TEST_F(registry_key_operations, query_info_counts_and_converts_the_write_time) {
  create_raw(L"Info\\One", 0);
  create_raw(L"Info\\Two", 0);
  at(L"Info").write_dword(L"v", 1);
  const key_info info = at(L"Info").query_info();
  EXPECT_EQ(2u, info.subkeys);
  EXPECT_EQ(1u, info.values);
  EXPECT_EQ(L"", info.class_name);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::int64_t seconds =
      static_cast<std::int64_t>(((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) -
                                116444736000000000ULL) / 10000000;
  EXPECT_LE(info.last_write_time, seconds);
  EXPECT_GT(info.last_write_time, seconds - 3600);
  // The whole FILETIME as the registry reports it, of which the seconds are the part.
  HKEY handle = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(k_base) + L"\\Info").c_str(), 0, KEY_QUERY_VALUE, &handle),
            ERROR_SUCCESS);
  FILETIME written{};
  ASSERT_EQ(RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &written),
            ERROR_SUCCESS);
  RegCloseKey(handle);
  const std::uint64_t ticks = (std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
  EXPECT_EQ(info.last_write_filetime, ticks);
  EXPECT_EQ(info.last_write_time, static_cast<std::int64_t>(ticks - 116444736000000000ULL) / 10000000);
  EXPECT_THROW(at(L"Missing").query_info(), exceptions::key_not_exists);
}

TEST_F(registry_key_operations, a_key_deleted_under_an_open_handle_raises_deleted_key) {
  create_raw(L"Doomed", 0);
  at(L"Doomed").write_dword(L"v", 1);
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(k_base) + L"\\Doomed").c_str(), 0,
                                         KEY_READ, &handle));
  const key_vessel opened(handle, true);
  at(L"Doomed").remove();
  EXPECT_FALSE(opened.exists());
  try {
    opened.query_dword(L"v");
    FAIL() << "read through a deleted key";
  } catch (const exceptions::deleted_key& e) {
    EXPECT_EQ(1018, e.code());
    EXPECT_STREQ("Use of opened key which is scheduled for deletion: Cannot query registry value (on value: v)",
                 e.what());
  }
  EXPECT_THROW(opened.enum_value_names(), exceptions::deleted_key);
}

}  // namespace
}  // namespace plx::registry

namespace plx::registry {
namespace {

TEST_F(registry_key_operations, opened_keys_for_the_watcher_and_change_notification) {
  create_raw(L"Watched\\Child", 0);
  const notify_key root = open_key_path(key_path(std::wstring(k_base) + L"\\Watched"));
  ASSERT_TRUE(root);
  const notify_key child = open_subkey(root.get(), L"Child");
  ASSERT_TRUE(child);
  EXPECT_EQ(L"\\REGISTRY\\MACHINE\\SOFTWARE\\Dorad\\Ops\\Watched\\Child", key_vessel(child.get(), false).kernel_path());
  EXPECT_THROW(open_subkey(root.get(), L"Missing"), exceptions::key_not_exists);

  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, event);
  key_vessel::notify_change(child.get(), false, REG_NOTIFY_CHANGE_LAST_SET, event, false);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  at(L"Watched\\Child").write_dword(L"v", 1);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, INFINITE));
  EXPECT_THROW(key_vessel::notify_change(child.get(), false, 0x40, event, false), exceptions::registry_error);
  CloseHandle(event);
}

// A relative path below the base whose kernel path is exactly `chars` characters long.
std::wstring relative_of_kernel_length(std::size_t chars) {
  const std::size_t prefix = (std::wstring(L"\\REGISTRY\\MACHINE\\") + k_base + L"\\").size();
  std::wstring relative;
  while (prefix + relative.size() < chars) {
    if (!relative.empty()) relative += L'\\';
    relative.append(std::min<std::size_t>(100, chars - prefix - relative.size()), L'k');
  }
  return relative;
}

// The kernel path holds 254 characters of any width; a key known by its handle is removed by that path.
TEST_F(registry_key_operations, kernel_paths_hold_254_characters) {
  struct path_case {
    std::size_t chars;
    bool fits;
  };
  for (const path_case c : {path_case{130, true}, path_case{254, true}, path_case{255, false}}) {
    const std::wstring relative = relative_of_kernel_length(c.chars);
    create_raw(relative + L"\\Sub", 0);
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(k_base) + L"\\" + relative).c_str(), 0,
                                           KEY_ALL_ACCESS, &handle));
    const key_vessel by_handle(handle, true);
    if (c.fits) {
      const std::wstring path = by_handle.kernel_path();
      EXPECT_EQ(c.chars, path.size());
      EXPECT_EQ(L"\\REGISTRY\\MACHINE\\" + std::wstring(k_base) + L"\\" + relative, path);
      by_handle.remove();
      EXPECT_FALSE(raw_exists(relative)) << c.chars;
      continue;
    }
    try {
      by_handle.kernel_path();
      ADD_FAILURE() << "a name larger than the buffer was returned";
    } catch (const exceptions::registry_error& e) {
      EXPECT_EQ(static_cast<int>(STATUS_BUFFER_OVERFLOW), e.code());
    }
  }
}

TEST_F(registry_key_operations, the_user_classes_root_is_the_users_software_classes) {
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes\\.dorad", nullptr, REG_SZ,
                                           L"doradfile", static_cast<DWORD>(10 * sizeof(wchar_t))));
  const auto [handle, code] = open_user_classes_root(KEY_READ);
  ASSERT_EQ(ERROR_SUCCESS, code);
  const key<> classes(handle, true);
  EXPECT_EQ(L"doradfile", key_vessel(key_path(classes.get(), L".dorad")).query_string(nullptr));
}

}  // namespace
}  // namespace plx::registry
