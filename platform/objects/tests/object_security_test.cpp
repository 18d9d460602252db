// Security by handle across the families: SetSecurityInfo on a file handle needs WRITE_DAC and changes what the
// file's name reads and what opening it allows; handles and types of the wrong family are refused.
#include <string>

#include <gtest/gtest.h>

#include "platform/security/acl_entries.h"
#include "platform/gui/desktops/desktops.h"
#include "platform/base/errors.h"
#include "platform/security/file_security.h"
#include "platform/files/files.h"
#include "platform/memory/memory.h"
#include "platform/objects/objects.h"
#include "platform/objects/object_security.h"
#include "platform/security/security.h"
#include "platform/security/tests/acl_support.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::testing::acl_text;

// Named once, because the test reaches the same file both by handle and by name.
constexpr const wchar_t* k_path = L"C:\\guarded.txt";

// OPEN_ALWAYS creates the file on the first call and opens it afterwards. All three share modes
// are granted, so a refused open comes from the access check and not from a sharing conflict.
HANDLE open_file(ACCESS_MASK access) {
  return CreateFileW(k_path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

class ObjectSecurity : public plx::testing::machine_test {};

TEST_F(ObjectSecurity, AFileHandleWritesItsDaclWithWriteDac) {
  // Both handles are opened before the DACL changes. This one lacks WRITE_DAC, so it serves for
  // the refusal below.
  HANDLE reader = open_file(GENERIC_READ);
  HANDLE writer = open_file(READ_CONTROL | WRITE_DAC);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  PSID everyone = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-1-0", &everyone));
  // The new list has a single entry: S-1-1-0, the group Everyone, may read.
  EXPLICIT_ACCESS_W read = plx::testing::explicit_for(everyone, SET_ACCESS, GENERIC_READ);
  PACL dacl = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &read, nullptr, &dacl), static_cast<DWORD>(ERROR_SUCCESS));

  EXPECT_EQ(SetSecurityInfo(reader, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_EQ(SetSecurityInfo(writer, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  PACL stored = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(k_path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &stored,
                                  nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  // The text reads as an allow entry, its mask and its SID. The mask 0x80000000 is GENERIC_READ as
  // it was given, not mapped to file rights.
  EXPECT_EQ(acl_text(stored), L"A:0x80000000:S-1-1-0");
  // The stored list points into this descriptor, so it is freed only after the list was turned
  // into text.
  LocalFree(sd);
  // The list grants reading alone, so asking for write access fails although the file exists and
  // is shared.
  EXPECT_EQ(open_file(GENERIC_WRITE), INVALID_HANDLE_VALUE) << "the new DACL is honoured";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The handle is valid but its object is no file, so the handle is what gets refused.
  EXPECT_EQ(SetSecurityInfo(event, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The reverse mismatch: a file handle passed off as a window object.
  EXPECT_EQ(SetSecurityInfo(writer, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetSecurityInfo(GetProcessWindowStation(), SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &stored, nullptr, &sd),
            static_cast<DWORD>(ERROR_INVALID_HANDLE))
      << "window stations keep no descriptor";
  // Here the object type itself is refused, with a different error than a handle of the wrong
  // family gets.
  EXPECT_EQ(SetSecurityInfo(writer, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(event);
  // SetEntriesInAclW and ConvertStringSidToSidW hand out local memory that the caller must free.
  LocalFree(dacl);
  LocalFree(everyone);
  CloseHandle(writer);
  CloseHandle(reader);
}

}  // namespace
