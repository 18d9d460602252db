// Domain membership from the profile: the computer's names in the domain, its account there and the domain's
// controller, on a joined machine and on one in a workgroup.
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/network/net_domains.h"
#include "platform/security/secext.h"
#include "platform/security/security.h"
#include "platform/security/tests/acl_support.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr const char* kComputerSid = "S-1-5-21-1004336348-1177238915-682003330-1104";

plx::platform::machine_profile joined_profile() {
  plx::platform::machine_profile p;
  p.document["domain"]["name"] = "CORP";
  p.document["domain"]["controller"] = "\\\\DC01";
  p.document["domain"]["unique_id"] = "{6F2C6E1A-1B5D-4C3A-9E1F-0D7A2B3C4D5E}";
  p.document["domain"]["computer_sid"] = kComputerSid;
  return p;
}

std::wstring object_name(EXTENDED_NAME_FORMAT format, DWORD& error) {
  ULONG size = 0;
  SetLastError(0);
  if (GetComputerObjectNameW(format, nullptr, &size)) return L"(no size asked)";
  error = GetLastError();
  if (error != ERROR_MORE_DATA) return {};
  std::wstring name(size, L'\0');
  ULONG length = size;
  if (!GetComputerObjectNameW(format, name.data(), &length)) {
    error = GetLastError();
    return {};
  }
  EXPECT_EQ(length + 1, size);  // the length without the null; the size asked for with it
  name.resize(length);
  error = 0;
  return name;
}

TEST(DomainMembership, AJoinedMachineHasItsAccountNamesAndController) {
  const plx::testing::temp_machine machine(joined_profile());
  DWORD error = 0;
  EXPECT_EQ(object_name(NameSamCompatible, error), L"CORP\\DORAD-PC$");
  EXPECT_EQ(object_name(NameUniqueId, error), L"{6F2C6E1A-1B5D-4C3A-9E1F-0D7A2B3C4D5E}");
  EXPECT_EQ(object_name(NameDisplay, error), L"");
  EXPECT_EQ(error, ERROR_NONE_MAPPED);

  for (const wchar_t* account : {L"CORP\\DORAD-PC$", L"corp\\dorad-pc$"}) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sid_bytes = sizeof sid;
    wchar_t domain[32];
    DWORD domain_chars = 32;
    SID_NAME_USE use = SidTypeUnknown;
    ASSERT_TRUE(LookupAccountNameW(nullptr, account, sid, &sid_bytes, domain, &domain_chars, &use));
    EXPECT_EQ(plx::testing::sid_text(sid), plx::platform::from_utf8(kComputerSid));
    EXPECT_EQ(sid_bytes, GetLengthSid(sid));
    EXPECT_EQ(std::wstring(domain), L"CORP");
    EXPECT_EQ(use, SidTypeComputer);
  }

  for (const wchar_t* asked : {static_cast<const wchar_t*>(nullptr), L"", L"corp"}) {
    LPBYTE buffer = nullptr;
    ASSERT_EQ(NetGetDCName(nullptr, asked, &buffer), NERR_Success);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(buffer)), L"\\\\DC01");
    NetApiBufferFree(buffer);
  }
  LPBYTE buffer = nullptr;
  EXPECT_EQ(NetGetDCName(nullptr, L"OTHER", &buffer), NERR_DCNotFound);
  EXPECT_EQ(NetGetDCName(L"\\\\ELSEWHERE", nullptr, &buffer), ERROR_BAD_NETPATH);
  EXPECT_EQ(buffer, nullptr);
}

TEST(DomainMembership, AWorkgroupMachineHasNone) {
  const plx::testing::temp_machine machine;
  DWORD error = 0;
  for (const EXTENDED_NAME_FORMAT format : {NameSamCompatible, NameUniqueId}) {
    EXPECT_EQ(object_name(format, error), L"");
    EXPECT_EQ(error, ERROR_NO_SUCH_DOMAIN);
  }
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_bytes = sizeof sid;
  wchar_t domain[32];
  DWORD domain_chars = 32;
  SID_NAME_USE use = SidTypeUnknown;
  EXPECT_FALSE(LookupAccountNameW(nullptr, L"CORP\\DORAD-PC$", sid, &sid_bytes, domain, &domain_chars, &use));
  EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
  LPBYTE buffer = nullptr;
  EXPECT_EQ(NetGetDCName(nullptr, nullptr, &buffer), NERR_DCNotFound);
  EXPECT_EQ(buffer, nullptr);
}

}  // namespace
