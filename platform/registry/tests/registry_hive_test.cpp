// User hives: the profile list a machine starts with, loading and unloading hive files below HKEY_USERS, and
// the local groups of the accounts.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/network/net_accounts.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr const wchar_t* k_user_sid = L"S-1-5-21-3623811015-3361044348-30300820-1001";
constexpr const wchar_t* k_anna_sid = L"S-1-5-21-3623811015-3361044348-30300820-1002";
constexpr const wchar_t* k_bert_sid = L"S-1-5-21-3623811015-3361044348-30300820-1003";
constexpr const wchar_t* k_profile_list = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

bool set_privilege(const wchar_t* name, bool enable) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid);
  tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  const bool ok = AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
  CloseHandle(token);
  return ok;
}

bool key_exists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::wstring read_text(HKEY root, const std::wstring& path, const wchar_t* name, DWORD* type = nullptr) {
  wchar_t buffer[512] = {};
  DWORD bytes = sizeof(buffer);
  if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, type, buffer,
                   &bytes) != ERROR_SUCCESS) {
    return L"<missing>";
  }
  return buffer;
}

// Anna has a profile and is not logged on; Bert is logged on in session 2.
class HiveTest : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    Json::Value anna, bert, s1, s2;
    anna["name"] = "Anna";
    anna["sid"] = "S-1-5-21-3623811015-3361044348-30300820-1002";
    anna["groups"].append("Users");
    anna["groups"].append("Remote Desktop Users");
    bert["name"] = "Bert";
    bert["sid"] = "S-1-5-21-3623811015-3361044348-30300820-1003";
    bert["domain"] = "CORP";
    s1["id"] = 1;
    s1["user"] = "User";
    s2["id"] = 2;
    s2["user"] = "CORP\\Bert";
    p.document["accounts"].append(anna);
    p.document["accounts"].append(bert);
    p.document["sessions"].append(s1);
    p.document["sessions"].append(s2);
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_TRUE(set_privilege(SE_BACKUP_NAME, true));
    ASSERT_TRUE(set_privilege(SE_RESTORE_NAME, true));
  }
  const std::wstring anna_hive = L"C:\\Users\\Anna\\NTUSER.DAT";
};

TEST_F(HiveTest, TheProfileListHoldsTheServiceAccountsAndEveryUserWithTheHivesOfThoseLoggedOn) {
  std::vector<std::wstring> names;
  HKEY list = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, k_profile_list, 0, KEY_READ | KEY_WOW64_64KEY, &list), ERROR_SUCCESS);
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD chars = 256;
    if (RegEnumKeyExW(list, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  RegCloseKey(list);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"S-1-5-18", L"S-1-5-19", L"S-1-5-20", k_user_sid, k_anna_sid,
                                              k_bert_sid}));
  DWORD type = 0;
  EXPECT_EQ(read_text(HKEY_LOCAL_MACHINE, std::wstring(k_profile_list) + L"\\" + k_anna_sid, L"ProfileImagePath",
                      &type),
            L"C:\\Users\\Anna");
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(read_text(HKEY_LOCAL_MACHINE, std::wstring(k_profile_list) + L"\\S-1-5-18", L"ProfileImagePath"),
            L"%systemroot%\\system32\\config\\systemprofile");
  // The 32-bit view shares the list.
  HKEY shared = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(k_profile_list) + L"\\" + k_anna_sid).c_str(), 0,
                          KEY_READ | KEY_WOW64_32KEY, &shared),
            ERROR_SUCCESS);
  RegCloseKey(shared);
  EXPECT_TRUE(key_exists(HKEY_USERS, k_user_sid));
  EXPECT_TRUE(key_exists(HKEY_USERS, k_bert_sid));
  EXPECT_FALSE(key_exists(HKEY_USERS, k_anna_sid));
  for (const char* user : {"User", "Anna", "Bert"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(machine().host_c(std::string("Users/") + user + "/NTUSER.DAT")))
        << user;
  }
}

TEST_F(HiveTest, ALoadedHiveKeepsItsChangesThroughAnUnloadAndIsSeenByOtherProcesses) {
  ASSERT_EQ(RegLoadKeyW(HKEY_USERS, k_anna_sid, anna_hive.c_str()), ERROR_SUCCESS);
  const std::wstring environment = std::wstring(k_anna_sid) + L"\\Environment";
  EXPECT_EQ(read_text(HKEY_USERS, environment, L"TEMP"), L"%USERPROFILE%\\AppData\\Local\\Temp");
  const std::wstring run = std::wstring(k_anna_sid) + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const wchar_t tool[] = L"C:\\Tools\\tool.exe";
  ASSERT_EQ(RegSetKeyValueW(HKEY_USERS, run.c_str(), L"Tool", REG_SZ, tool, sizeof(tool)), ERROR_SUCCESS);
  std::string output;
  ASSERT_EQ(plx::testing::run_machine_tool("reg query \"HKU\\S-1-5-21-3623811015-3361044348-30300820-1002\\Software"
                                           "\\Microsoft\\Windows\\CurrentVersion\\Run\"",
                                           &output),
            0);
  EXPECT_NE(output.find("C:\\Tools\\tool.exe"), std::string::npos) << output;

  ASSERT_EQ(RegUnLoadKeyW(HKEY_USERS, k_anna_sid), ERROR_SUCCESS);
  EXPECT_FALSE(key_exists(HKEY_USERS, k_anna_sid));
  ASSERT_EQ(RegLoadKeyW(HKEY_USERS, L"AnnaAgain", anna_hive.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(read_text(HKEY_USERS, L"AnnaAgain\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Tool"), tool);
  EXPECT_EQ(RegUnLoadKeyW(HKEY_USERS, L"AnnaAgain"), ERROR_SUCCESS);
}

TEST_F(HiveTest, LoadingAndUnloadingRefuseWhatWindowsRefuses) {
  const std::wstring junk = L"C:\\Users\\Anna\\junk.dat";
  std::ofstream(machine().host_c("Users/Anna/junk.dat")) << "not a hive";
  struct row {
    const char* what;
    HKEY root;
    const wchar_t* name;
    const std::wstring file;
    LSTATUS expected;
  };
  ASSERT_EQ(RegLoadKeyW(HKEY_USERS, k_anna_sid, anna_hive.c_str()), ERROR_SUCCESS);
  const row loads[] = {
      {"the key exists", HKEY_USERS, k_user_sid, L"C:\\Users\\User\\NTUSER.DAT", ERROR_ALREADY_EXISTS},
      {"the file is loaded", HKEY_USERS, L"Other", anna_hive, ERROR_SHARING_VIOLATION},
      {"the file of a logged-on user", HKEY_USERS, L"Other", L"C:\\Users\\Bert\\ntuser.dat", ERROR_SHARING_VIOLATION},
      {"no hive", HKEY_USERS, L"Other", junk, ERROR_BADDB},
      {"no file", HKEY_USERS, L"Other", L"C:\\Users\\Anna\\missing.dat", ERROR_FILE_NOT_FOUND},
      {"a folder", HKEY_USERS, L"Other", L"C:\\Users\\Anna", ERROR_ACCESS_DENIED},
      {"a path of names", HKEY_USERS, L"A\\B", anna_hive, ERROR_INVALID_PARAMETER},
      {"another root", HKEY_CURRENT_USER, L"Other", anna_hive, ERROR_INVALID_PARAMETER},
  };
  for (const row& r : loads) EXPECT_EQ(RegLoadKeyW(r.root, r.name, r.file.c_str()), r.expected) << r.what;
  EXPECT_EQ(RegUnLoadKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegUnLoadKeyW(HKEY_USERS, L"Nobody"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegUnLoadKeyW(HKEY_USERS, L".DEFAULT"), ERROR_INVALID_PARAMETER);

  HKEY made = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_USERS, L"Made", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
            ERROR_ACCESS_DENIED);

  ASSERT_TRUE(set_privilege(SE_RESTORE_NAME, false));
  EXPECT_EQ(RegUnLoadKeyW(HKEY_USERS, k_anna_sid), ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_EQ(RegLoadKeyW(HKEY_USERS, L"Other", L"C:\\Users\\User\\NTUSER.DAT"), ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_TRUE(key_exists(HKEY_USERS, k_anna_sid));
}

TEST_F(HiveTest, AHiveLoadedUnderTheMachineRootIsAKeyThereUntilUnloaded) {
  ASSERT_EQ(RegLoadKeyW(HKEY_LOCAL_MACHINE, L"OfflineAnna", anna_hive.c_str()), ERROR_SUCCESS);
  EXPECT_TRUE(key_exists(HKEY_LOCAL_MACHINE, L"OfflineAnna\\Software\\Classes"));
  ASSERT_EQ(RegUnLoadKeyW(HKEY_LOCAL_MACHINE, L"OfflineAnna"), ERROR_SUCCESS);
  EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, L"OfflineAnna"));
}

TEST_F(HiveTest, LocalGroupsOfTheAccounts) {
  struct row {
    const wchar_t* user;
    NET_API_STATUS expected;
    std::vector<std::wstring> groups;
  };
  const row rows[] = {
      {L"User", NERR_Success, {L"Administrators", L"Users"}},
      {L"DORAD-PC\\User", NERR_Success, {L"Administrators", L"Users"}},
      {L"Anna", NERR_Success, {L"Users", L"Remote Desktop Users"}},
      {L"CORP\\Bert", NERR_Success, {L"Users"}},
      {L"Nobody", NERR_UserNotFound, {}},
  };
  for (const row& r : rows) {
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0;
    ASSERT_EQ(NetUserGetLocalGroups(nullptr, r.user, 0, 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total),
              r.expected)
        << r.user;
    std::vector<std::wstring> groups;
    const auto* records = reinterpret_cast<const LOCALGROUP_USERS_INFO_0*>(buffer);
    for (DWORD i = 0; i < read; ++i) groups.push_back(records[i].lgrui0_name);
    EXPECT_EQ(groups, r.groups) << r.user;
    EXPECT_EQ(total, r.groups.size());
    NetApiBufferFree(buffer);
  }
  // The accounts resolve by SID too, each in its domain.
  PSID bert = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(k_bert_sid, &bert));
  wchar_t name[64], domain[64];
  DWORD name_chars = 64, domain_chars = 64;
  SID_NAME_USE use{};
  ASSERT_TRUE(LookupAccountSidW(nullptr, bert, name, &name_chars, domain, &domain_chars, &use));
  LocalFree(bert);
  EXPECT_EQ(std::wstring(domain) + L"\\" + name, L"CORP\\Bert");
  EXPECT_EQ(use, SidTypeUser);

  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0;
  EXPECT_EQ(NetUserGetLocalGroups(nullptr, L"User", 1, 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total),
            ERROR_INVALID_LEVEL);
  EXPECT_EQ(NetUserGetLocalGroups(L"\\\\OTHER", L"User", 0, 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total),
            ERROR_BAD_NETPATH);
  // Room for the first entry only.
  const DWORD first = sizeof(LOCALGROUP_USERS_INFO_0) + sizeof(L"Administrators");
  ASSERT_EQ(NetUserGetLocalGroups(L"\\\\DORAD-PC", L"User", 0, 0, &buffer, first, &read, &total), ERROR_MORE_DATA);
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(total, 2u);
  NetApiBufferFree(buffer);
}

}  // namespace
