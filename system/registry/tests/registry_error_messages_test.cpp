// The exact messages and codes the error mapping raises, for every exception it picks.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "platform/base/errors.h"
#include "system/registry/key.h"

namespace plx::registry {
namespace {

enum class raised { key_not_exists, insufficient_permissions, deleted_key, registry_error };

bool is(const exceptions::registry_error& e, raised kind) {
  switch (kind) {
    case raised::key_not_exists: return dynamic_cast<const exceptions::key_not_exists*>(&e) != nullptr;
    case raised::insufficient_permissions:
      return dynamic_cast<const exceptions::insufficient_permissions*>(&e) != nullptr;
    case raised::deleted_key: return dynamic_cast<const exceptions::deleted_key*>(&e) != nullptr;
    case raised::registry_error: return typeid(e) == typeid(exceptions::registry_error);
  }
  return false;
}

TEST(registry_error_messages, each_code_raises_its_exception_with_the_key_and_value_text) {
  key_path example(std::wstring(L"SOFTWARE\\Example"));
  example.flags = KEY_WOW64_64KEY;
  key_path user(HKEY_CURRENT_USER, L"Software\\Dorad");
  user.flags = KEY_WOW64_32KEY | KEY_QUERY_VALUE;
  const key_path plain(HKEY_USERS, L".DEFAULT");
  struct message_case {
    LONG code;
    const wchar_t* message;
    const key_path* key;
    const wchar_t* value;
    raised kind;
    int expected_code;
    const char* expected;
  };
  const message_case cases[] = {
      {2, L"Cannot open registry key", &example, L"", raised::key_not_exists, 2,
       "Registry key or value does not exist: Cannot open registry key "
       "(on 64-bit path: HKEY_LOCAL_MACHINE\\SOFTWARE\\Example)"},
      {2, L"Cannot query registry value", nullptr, L"Version", raised::key_not_exists, 2,
       "Registry key or value does not exist: Cannot query registry value (on value: Version)"},
      {5, L"Cannot write key value", &user, L"Mode", raised::insufficient_permissions, 5,
       "Insufficient registry permissions: Cannot write key value "
       "(on 32-bit path: HKEY_CURRENT_USER\\Software\\Dorad) (on value: Mode)"},
      {1018, L"Cannot enumerate subkeys", &plain, L"", raised::deleted_key, 1018,
       "Use of opened key which is scheduled for deletion: Cannot enumerate subkeys "
       "(on path: HKEY_USERS\\.DEFAULT)"},
      {234, L"Cannot query registry value", nullptr, L"Big", raised::registry_error, 234,
       "Cannot query registry value (on value: Big)"},
      {static_cast<LONG>(0xC0000023), L"Cannot query kernel mode registry key path", &example, L"",
       raised::registry_error, static_cast<int>(0xC0000023),
       "Cannot query kernel mode registry key path (on 64-bit path: HKEY_LOCAL_MACHINE\\SOFTWARE\\Example)"},
      {1, L"Cannot delete registry key tree", nullptr, L"", raised::registry_error, 1,
       "Cannot delete registry key tree"},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.expected);
    try {
      throw_on_error(c.code, error_context{c.message, c.key, c.value});
      ADD_FAILURE() << "nothing raised";
    } catch (const exceptions::registry_error& e) {
      EXPECT_TRUE(is(e, c.kind));
      EXPECT_EQ(c.expected_code, e.code());
      EXPECT_STREQ(c.expected, e.what());
    }
  }
  EXPECT_NO_THROW(throw_on_error(0, error_context{L"never", &example, L"v"}));
}

TEST(registry_error_messages, fixed_failures_carry_code_minus_one_and_the_type_mismatch_both_types) {
  const exceptions::registry_error text("Cannot query key info due to value changed too often");
  EXPECT_EQ(-1, text.code());
  EXPECT_STREQ("Cannot query key info due to value changed too often", text.what());
  const exceptions::bad_type_queried mismatch(L"Count", REG_DWORD, REG_BINARY);
  EXPECT_EQ(-1, mismatch.code());
  EXPECT_STREQ("Querying registry value (Count), but queried different type than expected", mismatch.what());
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), mismatch.expected_type());
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), mismatch.found_type());
  const exceptions::registry_error copy = mismatch;  // copyable, so it can be raised again
  EXPECT_STREQ(mismatch.what(), copy.what());
}

}  // namespace
}  // namespace plx::registry
