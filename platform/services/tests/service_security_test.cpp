// The DACL of a service through SetNamedSecurityInfoW / GetNamedSecurityInfoW, kept in the service key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/security/file_security.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "platform/security/security_descriptors.h"
#include "platform/services/tests/service_test_support.h"

namespace plx::testing {
namespace {

// The DACL of `sddl`, owned by the descriptor it returns through `descriptor` (LocalFree it).
PACL DaclOf(const wchar_t* sddl, PSECURITY_DESCRIPTOR& descriptor) {
  descriptor = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  return dacl;
}

std::wstring StringSid(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"<none>";
  std::wstring out = text;
  LocalFree(text);
  return out;
}

TEST_F(Services, ADaclSetByNameIsKeptInTheServiceKeyAndReadBack) {
  create(L"Guarded");
  PSECURITY_DESCRIPTOR made = nullptr;
  PACL dacl = DaclOf(L"D:(A;;GA;;;SY)(A;;0x14;;;WD)", made);
  ASSERT_NE(dacl, nullptr);
  std::wstring name = L"guarded";  // the manager's names ignore case
  ASSERT_EQ(SetNamedSecurityInfoW(name.data(), SE_SERVICE, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));

  BYTE stored[512];
  DWORD size = sizeof stored;
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Guarded\\Security", L"Security",
                         RRF_RT_REG_BINARY, nullptr, stored, &size),
            ERROR_SUCCESS);
  BOOL present = FALSE, defaulted = FALSE;
  PACL kept = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(stored, &present, &kept, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->AclSize, dacl->AclSize);
  EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(kept), reinterpret_cast<BYTE*>(kept) + kept->AclSize),
            std::vector<BYTE>(reinterpret_cast<BYTE*>(dacl), reinterpret_cast<BYTE*>(dacl) + dacl->AclSize));

  PSID owner = nullptr;
  PACL read = nullptr;
  PSECURITY_DESCRIPTOR answer = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(L"Guarded", SE_SERVICE, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  &owner, nullptr, &read, nullptr, &answer),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(StringSid(owner), L"S-1-5-18");  // the manager's default owner stays
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->AceCount, 2);
  LocalFree(answer);
  LocalFree(made);
}

TEST_F(Services, AServiceWithoutADescriptorHasTheManagersDefaultAndUnknownNamesAreRefused) {
  create(L"Plain");
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR answer = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(L"Plain", SE_SERVICE, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                  &answer),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 4);
  LocalFree(answer);
  EXPECT_FALSE(RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Plain\\Security", L"Security",
                            RRF_RT_REG_BINARY, nullptr, nullptr, nullptr) == ERROR_SUCCESS);

  PSECURITY_DESCRIPTOR made = nullptr;
  PACL given = DaclOf(L"D:(A;;GA;;;SY)", made);
  std::wstring missing = L"Missing";
  EXPECT_EQ(SetNamedSecurityInfoW(missing.data(), SE_SERVICE, DACL_SECURITY_INFORMATION, nullptr, nullptr, given,
                                  nullptr),
            static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(GetNamedSecurityInfoW(L"Missing", SE_SERVICE, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                  &answer),
            static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  LocalFree(made);
}

}  // namespace
}  // namespace plx::testing
