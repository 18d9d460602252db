// What a new file or folder inherits from its parent folder's descriptor, and the right its creation needs
// there: the child's effective access for an administrator, a standard user and SYSTEM, per parent.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/wide.h"
#include "platform/files/files.h"
#include "platform/memory/memory.h"
#include "platform/security/file_security.h"
#include "platform/security/security.h"
#include "platform/windows.h"
#include "platform/security/tests/acl_support.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr const wchar_t* k_standard_sid = L"S-1-5-21-3623811015-3361044348-30300820-1002";
constexpr ACCESS_MASK k_full = FILE_ALL_ACCESS;
constexpr ACCESS_MASK k_read = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;  // FRFX, 0x1200a9

plx::platform::machine_profile with_standard_account(bool admin) {
  plx::platform::machine_profile p;
  p.user_is_admin = admin;
  p.elevated = admin;
  Json::Value bob;
  bob["name"] = "bob";
  bob["sid"] = plx::platform::to_utf8(k_standard_sid);
  p.document["accounts"].append(bob);
  return p;
}

// A parent folder with `sddl` as its own, protected descriptor.
void make_parent(const std::wstring& path, const wchar_t* sddl) {
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr));
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  std::wstring name = path;
  ASSERT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(sd);
}

bool make_child(const std::wstring& path, bool folder, PSECURITY_DESCRIPTOR given = nullptr) {
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), given, FALSE};
  if (folder) return CreateDirectoryW(path.c_str(), given ? &security : nullptr);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, given ? &security : nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

ACCESS_MASK rights_of(PACL dacl, const std::wstring& sid_text) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(sid_text.c_str(), &sid)) return 0xFFFFFFFF;
  TRUSTEE_W trustee{nullptr, NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_SID, TRUSTEE_IS_UNKNOWN, static_cast<LPWSTR>(sid)};
  ACCESS_MASK rights = 0xFFFFFFFF;
  GetEffectiveRightsFromAclW(dacl, &trustee, &rights);
  LocalFree(sid);
  return rights;
}

struct access {
  ACCESS_MASK administrator, standard, system;
  bool operator==(const access&) const = default;
};

std::ostream& operator<<(std::ostream& out, const access& a) {
  return out << std::hex << "{admin 0x" << a.administrator << ", user 0x" << a.standard << ", system 0x" << a.system
             << "}";
}

// The child's DACL, as text, and what it lets each of the three do.
access access_to(const std::wstring& path, std::wstring* text = nullptr) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  EXPECT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  const plx::platform::machine_profile p;
  const access a{rights_of(dacl, p.user_sid), rights_of(dacl, k_standard_sid), rights_of(dacl, L"S-1-5-18")};
  if (text) *text = plx::testing::acl_text(dacl);
  LocalFree(sd);
  return a;
}

const access k_not_made{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

class FileInheritance : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override { return with_standard_account(true); }
};

TEST_F(FileInheritance, AChildTakesWhatItsParentPassesOn) {
  struct row {
    const char* what;
    const wchar_t* parent;
    access file, folder;
    const wchar_t* folder_acl;  // nullptr: not compared
    access deeper;              // a file in the child folder; k_not_made: the folder lets no administrator add one
  };
  const row rows[] = {
      {"object and container inheritance", L"D:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
       {k_full, k_read, k_full}, {k_full, k_read, k_full},
       L"A(13):0x1f01ff:S-1-5-32-544 A(13):0x1f01ff:S-1-5-18 A(13):0x1200a9:S-1-5-32-545", {k_full, k_read, k_full}},
      {"object inheritance reaches files, container inheritance folders", L"D:(A;OI;FA;;;BA)(A;CI;FA;;;SY)",
       {k_full, 0, k_full}, {0, 0, k_full}, L"A(19):0x1f01ff:S-1-5-32-544 A(12):0x1f01ff:S-1-5-18", k_not_made},
      {"inherit-only entries apply to the children, not the parent", L"D:(A;OICIIO;FA;;;BU)(A;;FA;;;BA)",
       {k_full, k_full, 0}, {k_full, k_full, 0}, L"A(13):0x1f01ff:S-1-5-32-545", {k_full, k_full, 0}},
      {"no-propagate applies to the children and passes on nothing", L"D:(A;OICINP;FA;;;BU)(A;OICI;FA;;;SY)",
       {k_full, k_full, k_full}, {k_full, k_full, k_full}, L"A(10):0x1f01ff:S-1-5-32-545 A(13):0x1f01ff:S-1-5-18",
       {0, 0, k_full}},
      {"creator owner becomes the creator, generic rights are mapped", L"D:(A;OICIIO;GA;;;CO)(A;OICI;GR;;;SY)(A;;FA;;;BA)",
       {k_full, 0, k_full}, {k_full, 0, k_full},
       L"A(10):0x1f01ff:S-1-5-32-544 A(1b):0x10000000:S-1-3-0 A(10):0x120089:S-1-5-18 A(1b):0x80000000:S-1-5-18",
       {k_full, 0, k_full}},
      {"nothing inheritable: the creator's default", L"D:(A;;FA;;;BU)", {k_full, 0, k_full}, {k_full, 0, k_full},
       L"A:0x1f01ff:S-1-5-32-544 A:0x1f01ff:S-1-5-18", {k_full, 0, k_full}},
  };
  int n = 0;
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    const std::wstring parent = L"C:\\Parent" + std::to_wstring(n++);
    make_parent(parent, c.parent);
    ASSERT_TRUE(make_child(parent + L"\\file.txt", false)) << GetLastError();
    ASSERT_TRUE(make_child(parent + L"\\Folder", true)) << GetLastError();
    EXPECT_EQ(access_to(parent + L"\\file.txt"), c.file);
    std::wstring folder_acl;
    EXPECT_EQ(access_to(parent + L"\\Folder", &folder_acl), c.folder);
    if (c.folder_acl) {
      EXPECT_EQ(folder_acl, c.folder_acl);
    }
    // The folder passes on what it took to its own files.
    const bool made = make_child(parent + L"\\Folder\\deeper.txt", false);
    EXPECT_EQ(made, !(c.deeper == k_not_made));
    if (made) {
      EXPECT_EQ(access_to(parent + L"\\Folder\\deeper.txt"), c.deeper);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
  }
}

TEST_F(FileInheritance, ADescriptorGivenAtCreationReplacesInheritance) {
  make_parent(L"C:\\Parent", L"D:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
  PSECURITY_DESCRIPTOR given = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FR;;;WD)", SDDL_REVISION_1, &given, nullptr));
  ASSERT_TRUE(make_child(L"C:\\Parent\\given.txt", false, given));
  LocalFree(given);
  EXPECT_EQ(access_to(L"C:\\Parent\\given.txt"), (access{FILE_GENERIC_READ, FILE_GENERIC_READ, FILE_GENERIC_READ}));
  // A file made without one inside a folder open to nobody but administrators and SYSTEM stays closed to
  // a standard user: it may only be read by those the folder lets read.
  ASSERT_TRUE(make_child(L"C:\\Parent\\engine.dat", false));
  EXPECT_EQ(access_to(L"C:\\Parent\\engine.dat"), (access{k_full, 0, k_full}));
}

class FileInheritanceOfAStandardUser : public FileInheritance {
 protected:
  plx::platform::machine_profile profile() const override { return with_standard_account(false); }
};

TEST_F(FileInheritanceOfAStandardUser, CreatingNeedsTheParentsRightToAdd) {
  struct row {
    const wchar_t* parent;
    bool file, folder;
  };
  const row rows[] = {
      {L"D:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", false, false},
      {L"D:(A;;0x100002;;;BU)", true, false},  // FILE_ADD_FILE (and SYNCHRONIZE)
      {L"D:(A;;0x100004;;;BU)", false, true},  // FILE_ADD_SUBDIRECTORY
      {L"D:(A;OICI;FA;;;BU)", true, true},
  };
  int n = 0;
  for (const row& c : rows) {
    SCOPED_TRACE(plx::platform::to_utf8(c.parent));
    const std::wstring parent = L"C:\\Parent" + std::to_wstring(n++);
    make_parent(parent, c.parent);
    EXPECT_EQ(make_child(parent + L"\\new.txt", false), c.file);
    if (!c.file) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(make_child(parent + L"\\New", true), c.folder);
    if (!c.folder) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(GetFileAttributesW((parent + L"\\new.txt").c_str()) != INVALID_FILE_ATTRIBUTES, c.file);
    EXPECT_EQ(GetFileAttributesW((parent + L"\\New").c_str()) != INVALID_FILE_ATTRIBUTES, c.folder);
  }
}

}  // namespace
