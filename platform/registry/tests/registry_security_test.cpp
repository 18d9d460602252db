// Rights on registry keys: the descriptors a fresh machine gives HKLM\SOFTWARE, HKLM\SYSTEM and the user's
// hive, the check of every open against the caller's token, inheritance by new keys, and the round trip of
// a descriptor through RegSetKeySecurity and RegGetKeySecurity.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include <json/json.h>

#include "platform/base/wide.h"
#include "platform/machine/machine.h"
#include "platform/memory/memory.h"
#include "platform/registry/registry.h"
#include "platform/security/detail/access_check.h"
#include "platform/security/security.h"
#include "platform/windows.h"
#include "platform/security/tests/acl_support.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr const wchar_t* k_session_manager = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const wchar_t* k_pending = L"PendingFileRenameOperations";
const std::wstring k_pending_data = std::wstring(L"\\??\\C:\\a.tmp\0\0", 14);

enum class who { standard, filtered, elevated };

struct profile_case {
  const char* name;
  DWORD major, minor, build, service_pack;
  who user;
};

// A machine made by an elevated administrator, who writes the pending renames; then the same machine with
// the profile's user turned into the case's user, this process attached again as that user.
class RegistryRights : public ::testing::TestWithParam<profile_case> {
 protected:
  void SetUp() override {
    const profile_case& c = GetParam();
    plx::platform::machine_profile p = plx::testing::windows_version(c.major, c.minor, c.build);
    p.service_pack_major = c.service_pack;
    machine_ = std::make_unique<plx::testing::temp_machine>(p);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, k_session_manager, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, k_pending, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(k_pending_data.data()),
                             static_cast<DWORD>(k_pending_data.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
    Json::Value doc;
    {
      std::ifstream in(machine_->root() / "machine.json");
      in >> doc;
    }
    doc["user"]["is_admin"] = c.user != who::standard;
    doc["user"]["elevated"] = c.user == who::elevated;
    std::ofstream(machine_->root() / "machine.json") << doc;
    plx::platform::attach_machine(machine_->root());
  }
  void TearDown() override { machine_.reset(); }

  std::unique_ptr<plx::testing::temp_machine> machine_;
};

TEST_P(RegistryRights, OnlyAFullAdministratorSetsThePendingRenamesAndEveryoneReadsThem) {
  const bool full = GetParam().user == who::elevated;
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, k_session_manager, 0, KEY_SET_VALUE, &key),
            full ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
  if (key) RegCloseKey(key);
  key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, k_session_manager, 0, MAXIMUM_ALLOWED, &key), ERROR_SUCCESS);
  ASSERT_NE(key, nullptr);
  // The handle has what the descriptor gives, no more.
  EXPECT_EQ(RegSetValueExW(key, k_pending, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(k_pending_data.data()),
                           static_cast<DWORD>(k_pending_data.size() * sizeof(wchar_t))),
            full ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
  wchar_t data[64] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExW(key, k_pending, nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  EXPECT_EQ(std::wstring(data, size / sizeof(wchar_t)), k_pending_data);
  RegCloseKey(key);
  // Through the subkey path of the value calls too.
  EXPECT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, k_session_manager, L"Other", REG_DWORD, "\1\0\0\0", 4),
            full ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
  // HKLM\SOFTWARE takes no new key from them; their own hive does.
  HKEY made = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad Test", 0, nullptr, 0, KEY_READ, nullptr, &made,
                            nullptr),
            full ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
  if (made) RegCloseKey(made);
  made = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Dorad Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made,
                            nullptr),
            ERROR_SUCCESS);
  if (made) RegCloseKey(made);
}

// The service manager and its kin open keys as SYSTEM, whoever calls them: on this thread, for the scope's
// life, nested scopes included; another thread meanwhile is still the caller.
TEST_P(RegistryRights, TheMachinesOwnComponentsOpenKeysAsSystem) {
  const LSTATUS as_user = GetParam().user == who::elevated ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  const auto open_for_writing = [] {
    HKEY key = nullptr;
    const LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, k_session_manager, 0, KEY_SET_VALUE, &key);
    if (key) RegCloseKey(key);
    return rc;
  };
  {
    const plx::platform::detail::system_scope as_system;
    { const plx::platform::detail::system_scope nested; }
    EXPECT_EQ(open_for_writing(), ERROR_SUCCESS);
    LSTATUS other = ERROR_SUCCESS;
    std::thread([&] { other = open_for_writing(); }).join();
    EXPECT_EQ(other, as_user);
  }
  EXPECT_EQ(open_for_writing(), as_user);
}

INSTANTIATE_TEST_SUITE_P(Users, RegistryRights,
                         ::testing::Values(profile_case{"StandardWindows7Sp1", 6, 1, 7601, 1, who::standard},
                                           profile_case{"FilteredWindows7Sp1", 6, 1, 7601, 1, who::filtered},
                                           profile_case{"ElevatedWindows7Sp1", 6, 1, 7601, 1, who::elevated},
                                           profile_case{"StandardWindows10", 10, 0, 19045, 0, who::standard},
                                           profile_case{"FilteredWindows10", 10, 0, 19045, 0, who::filtered},
                                           profile_case{"ElevatedWindows10", 10, 0, 19045, 0, who::elevated}),
                         [](const auto& info) { return std::string(info.param.name); });

class KeySecurity : public plx::testing::machine_test {};

// The parts of a key's descriptor asked for, as text: "owner <SID>", "protected" and the DACL's entries in the
// form of acl_text.
std::wstring describe(HKEY key, SECURITY_INFORMATION info) {
  DWORD size = 0;
  if (RegGetKeySecurity(key, info, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER) return L"<no size>";
  std::vector<BYTE> sd(size);
  if (RegGetKeySecurity(key, info, sd.data(), &size) != ERROR_SUCCESS) return L"<failed>";
  std::wstring out;
  PSID owner = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  if ((info & OWNER_SECURITY_INFORMATION) && GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted) && owner) {
    out += L"owner " + plx::testing::sid_text(owner) + L" ";
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd.data(), &control, &revision);
  if (control & SE_DACL_PROTECTED) out += L"protected ";
  PACL dacl = nullptr;
  if (info & DACL_SECURITY_INFORMATION) {
    if (!GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted) || !present) return out + L"<no dacl>";
    out += plx::testing::acl_text(dacl);
  }
  return out;
}

TEST_F(KeySecurity, ADescriptorRoundTripsAndNewKeysInheritIt) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad Rights", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t* text = L"O:BAG:SYD:P(A;CI;KA;;;BA)(A;CI;KR;;;BU)(A;;KA;;;SY)";
  PSECURITY_DESCRIPTOR given = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &given, nullptr));
  constexpr SECURITY_INFORMATION all = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                       DACL_SECURITY_INFORMATION;
  ASSERT_EQ(RegSetKeySecurity(key, all, given), ERROR_SUCCESS);
  LocalFree(given);
  EXPECT_EQ(describe(key, all), L"owner S-1-5-32-544 protected A(2):0xf003f:S-1-5-32-544 A(2):0x20019:S-1-5-32-545 "
                                L"A:0xf003f:S-1-5-18");
  EXPECT_EQ(describe(key, DACL_SECURITY_INFORMATION),
            L"protected A(2):0xf003f:S-1-5-32-544 A(2):0x20019:S-1-5-32-545 A:0xf003f:S-1-5-18");

  // A new subkey takes the container-inheritable entries, marked inherited; SYSTEM's entry stays behind.
  HKEY child = nullptr;
  ASSERT_EQ(RegCreateKeyExW(key, L"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(describe(child, DACL_SECURITY_INFORMATION), L"A(12):0xf003f:S-1-5-32-544 A(12):0x20019:S-1-5-32-545");
  RegCloseKey(child);
  // One given at creation is taken as it is.
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAG:SYD:P(A;;KR;;;WD)", SDDL_REVISION_1, &given,
                                                                   nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, given, FALSE};
  ASSERT_EQ(RegCreateKeyExW(key, L"Given", 0, nullptr, 0, KEY_READ, &attributes, &child, nullptr), ERROR_SUCCESS);
  LocalFree(given);
  EXPECT_EQ(describe(child, DACL_SECURITY_INFORMATION), L"protected A:0x20019:S-1-1-0");
  RegCloseKey(child);
  // Now it refuses writing even to the administrator who made it.
  EXPECT_EQ(RegOpenKeyExW(key, L"Given", 0, KEY_SET_VALUE, &child), ERROR_ACCESS_DENIED);
  // A handle without READ_CONTROL reads no descriptor; one without WRITE_DAC writes none.
  HKEY narrow = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key, nullptr, 0, KEY_QUERY_VALUE, &narrow), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegGetKeySecurity(narrow, DACL_SECURITY_INFORMATION, nullptr, &size), ERROR_ACCESS_DENIED);
  RegCloseKey(narrow);
  RegCloseKey(key);
}

TEST_F(KeySecurity, TheFreshMachinesDefaults) {
  struct row {
    HKEY root;
    const wchar_t* path;
    std::wstring dacl;
  };
  const std::wstring user = plx::platform::machine_profile{}.user_sid;
  const row rows[] = {
      {HKEY_LOCAL_MACHINE, L"SOFTWARE",
       L"protected A(2):0xf003f:S-1-5-32-544 A(2):0xf003f:S-1-5-18 A(2):0x20019:S-1-5-32-545 "
       L"A(a):0x10000000:S-1-3-0"},
      {HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services",
       L"A(12):0xf003f:S-1-5-32-544 A(12):0xf003f:S-1-5-18 A(12):0x20019:S-1-5-32-545 A(1a):0x10000000:S-1-3-0"},
      {HKEY_CURRENT_USER, L"Software",
       L"A(12):0xf003f:" + user + L" A(12):0xf003f:S-1-5-18 A(12):0xf003f:S-1-5-32-544 A(12):0x20019:S-1-5-12"},
  };
  for (const row& c : rows) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(c.root, c.path, 0, READ_CONTROL, &key), ERROR_SUCCESS);
    EXPECT_EQ(describe(key, DACL_SECURITY_INFORMATION), c.dacl) << plx::platform::to_utf8(c.path);
    RegCloseKey(key);
  }
}

}  // namespace
