// File security of the system tools: descriptors from SDDL on a file and a whole tree, integrity labels, and
// opening a file for a user whose rights the file's ACL decides, generic rights included.
#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/security/file_security.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "system/processes/security/file_security.h"
#include "tests/support/machine_fixture.h"

namespace plx::systools {
namespace {

constexpr const wchar_t* k_user = L"S-1-5-21-3623811015-3361044348-30300820-1001";
constexpr const wchar_t* k_anna = L"S-1-5-21-3623811015-3361044348-30300820-1002";

class FileSecurityTest : public testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    Json::Value anna;
    anna["name"] = "Anna";
    anna["sid"] = "S-1-5-21-3623811015-3361044348-30300820-1002";
    anna["groups"].append("Guests");
    p.document["accounts"].append(anna);
    return p;
  }
  static void make(const wchar_t* path, bool folder = false) {
    if (folder) {
      ASSERT_TRUE(CreateDirectoryW(path, nullptr));
      return;
    }
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  static SECURITY_DESCRIPTOR_CONTROL control_of(const wchar_t* path, WORD* aces = nullptr) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                    &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    if (aces) *aces = dacl ? dacl->AceCount : 0;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    LocalFree(sd);
    return control;
  }
};

TEST_F(FileSecurityTest, DescriptorsFromSddlOnAFileAndATree) {
  make(L"C:\\Tree", true);
  make(L"C:\\Tree\\a.txt");
  ASSERT_TRUE(SetFileSecurityFromSddl(L"C:\\Tree", L"O:BAG:SYD:P(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)", true));
  WORD aces = 0;
  EXPECT_TRUE(control_of(L"C:\\Tree\\a.txt", &aces) & SE_DACL_PROTECTED) << "the tree was reset";
  EXPECT_EQ(aces, 2u);

  // Without a DACL only the owner changes, and the DACL is marked unprotected.
  ASSERT_TRUE(SetFileSecurityFromSddl(L"C:\\Tree\\a.txt", L"O:SY", false));
  EXPECT_FALSE(control_of(L"C:\\Tree\\a.txt", &aces) & SE_DACL_PROTECTED);
  EXPECT_EQ(aces, 2u) << "the DACL it did not carry stays";

  EXPECT_FALSE(SetFileSecurityFromSddl(L"C:\\Tree\\a.txt", L"D:(X;;;;)", false));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetFileSecurityFromSddl(L"C:\\Nowhere\\b.txt", L"D:(A;;FA;;;WD)", false));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileSecurityTest, MandatoryLabels) {
  make(L"C:\\low.txt");
  ASSERT_TRUE(SetMandatoryLabel(L"C:\\low.txt", SECURITY_MANDATORY_LOW_RID, SYSTEM_MANDATORY_LABEL_NO_WRITE_UP, true));
  PACL sacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(L"C:\\low.txt", SE_FILE_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr,
                                  nullptr, &sacl, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(sacl, nullptr);
  ASSERT_EQ(sacl->AceCount, 1u);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(sacl, 0, &ace));
  const auto* label = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(label->Header.AceType, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
  EXPECT_EQ(label->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  EXPECT_EQ(label->Mask, SYSTEM_MANDATORY_LABEL_NO_WRITE_UP);
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(const_cast<DWORD*>(&label->SidStart), &text);
  EXPECT_STREQ(text, L"S-1-16-4096");
  LocalFree(text);
  LocalFree(sd);
  EXPECT_FALSE(SetMandatoryLabel(L"C:\\none.txt", SECURITY_MANDATORY_LOW_RID, 1, false));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileSecurityTest, OpenForAUserChecksTheRightsGenericRightsStandFor) {
  make(L"C:\\users-read.txt");
  ASSERT_TRUE(SetFileSecurityFromSddl(L"C:\\users-read.txt", L"O:BAD:P(A;;FA;;;BA)(A;;FR;;;BU)", false));
  const Sid user = Sid::FromString(k_user);  // an administrator and a member of Users
  const Sid anna = Sid::FromString(k_anna);  // a guest only
  EXPECT_TRUE(open_file_for_user(L"C:\\users-read.txt", user, GENERIC_READ | GENERIC_WRITE).valid());
  try {
    open_file_for_user(L"C:\\users-read.txt", anna, GENERIC_READ);
    FAIL() << "GENERIC_READ alone is checked: the guest has no read rights";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_ACCESS_DENIED));
    EXPECT_STREQ(e.what(), "open_file_for_user: invalid access rights (current: 0x00000000, required: 0x00120089)!");
  }
  try {
    open_file_for_user(L"C:\\missing.txt", user, GENERIC_READ);
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(e.what(), "open_file_for_user: unable to open file 'C:\\missing.txt'!");
  }
}

TEST_F(FileSecurityTest, OnlyAFolderThatNobodyButSystemAndAdministratorsCanChangeCountsAsWritableOnlyByThem) {
  struct Row {
    const char* name;
    const wchar_t* sddl;  // null: no DACL at all
    bool admin_only;
  };
  const Row rows[] = {
      {"SYSTEM and Administrators, users read", L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)", true},
      {"users may write", L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FW;;;BU)", false},
      {"users may only add folders", L"O:BAG:SYD:P(A;OICI;FA;;;BA)(A;;0x4;;;BU)", false},
      {"users may change its DACL", L"O:BAG:SYD:P(A;OICI;FA;;;BA)(A;;WD;;;BU)", false},
      {"write for users on its content only", L"O:BAG:SYD:P(A;OICI;FA;;;BA)(A;OIIO;GW;;;BU)", false},
      {"a user owns it", L"O:S-1-5-21-3623811015-3361044348-30300820-1002G:SYD:P(A;OICI;FA;;;BA)", false},
      {"users denied write, not allowed it", L"O:SYG:SYD:P(D;;FW;;;BU)(A;OICI;FA;;;SY)(A;OICI;FR;;;WD)", true},
  };
  int i = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring folder = L"C:\\Folder" + std::to_wstring(i++);
    make(folder.c_str(), true);
    ASSERT_TRUE(SetFileSecurityFromSddl(folder, row.sddl, false));
    EXPECT_EQ(IsWritableOnlyByAdministrators(folder), row.admin_only);
  }
  EXPECT_FALSE(IsWritableOnlyByAdministrators(L"C:\\Missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace plx::systools
