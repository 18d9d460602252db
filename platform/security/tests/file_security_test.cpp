// File security descriptors kept with the file: what is stored and read back, the default of a file without
// one, effective rights of a trustee, and the open-time access check against the caller's token.
#include <sys/xattr.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/security/file_security.h"
#include "platform/files/files.h"
#include "platform/base/wide.h"
#include "tests/support/closed_folder.h"
#include "tests/support/machine_fixture.h"

namespace {

// The handle is opened with share mode 0 and closed before returning, because a later open of the
// same path would fail with a sharing violation while it was still held. No security attributes
// are passed, so the file starts without a descriptor of its own.
std::wstring write_file(const wchar_t* path) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  return path;
}

// Parses the SDDL text and stores its owner and DACL on the file. The result is the error code
// that SetNamedSecurityInfoW returns, so callers compare it with ERROR_SUCCESS and do not consult
// GetLastError.
DWORD set_sddl(const std::wstring& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr));
  PACL dacl = nullptr;
  PSID owner = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  GetSecurityDescriptorOwner(sd, &owner, &defaulted);
  // SetNamedSecurityInfoW takes a non-const string, hence the local copy.
  std::wstring name = path;
  // The protected flag is passed whatever the text says, so a descriptor written without "P" is
  // still stored as protected.
  const DWORD rc = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION |
                                             PROTECTED_DACL_SECURITY_INFORMATION,
                                         owner, nullptr, dacl, nullptr);
  // owner and dacl point into sd, so it can be freed only once the descriptor has been stored.
  LocalFree(sd);
  return rc;
}

// Turns an open attempt into one comparable code. Success is reported as an explicit
// ERROR_SUCCESS, since the thread's last error says nothing reliable after a call that worked.
DWORD open_error(const std::wstring& path, DWORD access, DWORD flags = 0) {
  HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return ERROR_SUCCESS;
}

class FileSecurity : public plx::testing::machine_test {};

TEST_F(FileSecurity, StoredDescriptorsAreReadBackAndTheDefaultIsOpen) {
  const std::wstring path = write_file(L"C:\\secured.txt");
  PACL dacl = nullptr;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  // A null DACL would also mean access for everyone, so this separates a real one-entry list from
  // a missing one before AceCount is read.
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 1u) << "Everyone, all access";
  LocalFree(sd);

  ASSERT_EQ(set_sddl(path, L"O:BAD:(A;;FR;;;BU)(A;;FA;;;BA)"), static_cast<DWORD>(ERROR_SUCCESS));
  // owner and dacl are pointers into sd, and the effective-rights loop below still uses dacl, so
  // this sd is freed only after that loop.
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION,
                                  &owner, nullptr, &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(dacl->AceCount, 2u);
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(owner, &text);
  EXPECT_STREQ(text, L"S-1-5-32-544");
  LocalFree(text);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd, &control, &revision);
  // The SDDL above has no "P"; the bit comes from the protected flag that set_sddl passes.
  EXPECT_TRUE(control & SE_DACL_PROTECTED);

  // Effective rights: a member of Users reads, an administrator has all, an unknown SID nothing.
  struct trustee_case {
    const wchar_t* sid;
    ACCESS_MASK rights;
  };
  // No entry names the first account. Its full access comes from belonging to Administrators, so
  // the lookup has to expand groups. S-1-5-32-545 is Users itself and gets just the FR entry,
  // while S-1-5-7, the anonymous logon, matches neither entry and ends with 0.
  for (const trustee_case& c : {trustee_case{L"S-1-5-21-3623811015-3361044348-30300820-1001", FILE_ALL_ACCESS},
                                trustee_case{L"S-1-5-32-545", FILE_GENERIC_READ}, trustee_case{L"S-1-5-7", 0}}) {
    PSID sid = nullptr;
    ConvertStringSidToSidW(c.sid, &sid);
    TRUSTEE_W trustee{nullptr, NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_SID, TRUSTEE_IS_USER, static_cast<LPWSTR>(sid)};
    // Starting with every bit set means that the expected 0 of the last case must have been
    // written by the call.
    ACCESS_MASK rights = 0xFFFFFFFF;
    ASSERT_EQ(GetEffectiveRightsFromAclW(dacl, &trustee, &rights), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(rights, c.rights) << plx::platform::to_utf8(c.sid);
    LocalFree(sid);
  }
  LocalFree(sd);
  // The failure is delivered as the return value, like the other results of this function.
  EXPECT_EQ(GetNamedSecurityInfoW(L"C:\\missing.txt", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileSecurity, ADescriptorOfManyEntriesIsReadBackWhole) {
  // Sixty entries of domain accounts make a descriptor of well over a thousand bytes.
  std::wstring sddl = L"O:BAD:";
  // Each entry takes 36 bytes: 8 for the header and mask, and 28 for a SID with five
  // subauthorities. Sixty of them make 2160 bytes, comfortably over the 1000 checked below. The
  // last number runs from 2000 to 2059, so no two entries are alike.
  for (int i = 0; i < 60; ++i) {
    sddl += L"(A;;FR;;;S-1-5-21-3623811015-3361044348-30300820-" + std::to_wstring(2000 + i) + L")";
  }
  const std::wstring path = write_file(L"C:\\crowded.txt");
  ASSERT_EQ(set_sddl(path, sddl.c_str()), static_cast<DWORD>(ERROR_SUCCESS));
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 60u);
  EXPECT_GT(GetSecurityDescriptorLength(sd), 1000u);
  LocalFree(sd);
}

TEST_F(FileSecurity, TheDaclDecidesWhoOpens) {
  const std::wstring path = write_file(L"C:\\readonly.txt");
  // Users may read; only SYSTEM may write; the elevated administrator is in Users too.
  ASSERT_EQ(set_sddl(path, L"O:SYD:(A;;FR;;;BU)(A;;FA;;;SY)"), static_cast<DWORD>(ERROR_SUCCESS));
  // GENERIC_READ maps to the same file rights that FR grants to Users, so the first entry is
  // enough.
  EXPECT_EQ(open_error(path, GENERIC_READ), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(open_error(path, GENERIC_WRITE), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "generic rights are mapped";
  // This asks for a specific right, so the refusal here does not depend on the generic mapping.
  EXPECT_EQ(open_error(path, FILE_WRITE_DATA), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(open_error(path, WRITE_DAC), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "not the owner";
  // A deny entry wins over a later allow.
  ASSERT_EQ(set_sddl(path, L"O:BAD:(D;;FA;;;WD)(A;;FA;;;BA)"), static_cast<DWORD>(ERROR_SUCCESS));
  // Everyone includes the caller, and the deny entry covers the read bits before the allow entry
  // for Administrators is reached.
  EXPECT_EQ(open_error(path, GENERIC_READ), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // An owner may read and change the DACL even when an entry denies all access. The caller counts
  // as owner through the Administrators group, which is how a file closed this way can be opened
  // up again.
  EXPECT_EQ(open_error(path, READ_CONTROL | WRITE_DAC), static_cast<DWORD>(ERROR_SUCCESS)) << "the owner's rights";
}

TEST_F(FileSecurity, ADescriptorThatDoesNotParseCountsAsNone) {
  const std::wstring path = write_file(L"C:\\broken.txt");
  ASSERT_EQ(set_sddl(path, L"O:BAD:(D;;FA;;;WD)"), static_cast<DWORD>(ERROR_SUCCESS));
  // This refusal shows that the deny entry is in force, so the success at the end can only come
  // from the overwritten attribute.
  EXPECT_EQ(open_error(path, GENERIC_READ), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A DACL offset past the end of the stored bytes.
  const std::string bad("\x01\x00\x04\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF0\x00\x00\x00", 20);
  // Writing the host file's extended attribute directly puts bytes in place that did not pass
  // through SetNamedSecurityInfoW. The flags value 0 lets setxattr replace the existing attribute.
  ASSERT_EQ(::setxattr(machine().host_c("broken.txt").c_str(), "user.dorad.security", bad.data(), bad.size(), 0), 0);
  EXPECT_EQ(open_error(path, GENERIC_READ), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(FileSecurity, AFolderTakesTheDescriptorItIsCreatedWith) {
  // Created with "O:BAG:SYD:PAI(D;;FA;;;WD)".
  ASSERT_TRUE(plx::testing::CreateClosedFolder(L"C:\\Closed")) << GetLastError();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(L"C:\\Closed", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 1u);
  // GetAce returns a pointer into the ACL, so it is not freed separately and is valid only until
  // sd is released.
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  EXPECT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_DENIED_ACE_TYPE);
  LocalFree(sd);
  // CreateFileW needs FILE_FLAG_BACKUP_SEMANTICS to open a folder at all. Here the flag alone does
  // not get the caller past the DACL.
  EXPECT_EQ(open_error(L"C:\\Closed", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // A descriptor that is not one leaves no folder behind.
  BYTE junk[20] = {9};
  SECURITY_ATTRIBUTES broken{sizeof(SECURITY_ATTRIBUTES), junk, FALSE};
  EXPECT_FALSE(CreateDirectoryW(L"C:\\Junk", &broken));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
  EXPECT_EQ(GetFileAttributesW(L"C:\\Junk"), INVALID_FILE_ATTRIBUTES);
}

// Reuses the fixture with a profile whose user is neither an administrator nor elevated, so the
// same helpers run against a weaker token.
class FileSecurityOfAStandardUser : public FileSecurity {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.user_is_admin = false;
    p.elevated = false;
    return p;
  }
};

TEST_F(FileSecurityOfAStandardUser, AnAdministratorsOnlyFileIsClosedToThem) {
  const std::wstring path = write_file(L"C:\\admins.txt");
  // There is no deny entry here. The user's token matches neither Administrators nor SYSTEM, and a
  // right that no entry grants is refused.
  ASSERT_EQ(set_sddl(path, L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(open_error(path, GENERIC_READ), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(open_error(path, GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS), static_cast<DWORD>(ERROR_ACCESS_DENIED))
      << "a standard user holds no backup privilege";
}

}  // namespace
