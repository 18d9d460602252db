/*
 * Exercises the descriptor functions in memory, without files or a machine fixture. SDDL text is
 * parsed into a self-relative descriptor, whose owner, group, DACL and SACL are then read back and
 * compared with known SIDs and masks. Malformed text and an unknown revision must fail with their
 * own error codes. The last test builds an absolute descriptor from parsed parts and packs it
 * again. The pointers the getters return lead into the descriptor they were read from, so that
 * descriptor has to outlive their use.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/security/security_descriptors.h"
#include "platform/security/tests/acl_support.h"

namespace {

// Owns the block that the SDDL parser allocates and releases it with LocalFree at the end of the
// test, also when an ASSERT returns early. A failed parse leaves value null and nothing is freed.
// Copying one would make two destructors free the same block.
struct local_descriptor {
  PSECURITY_DESCRIPTOR value = nullptr;
  ULONG size = 0;
  ~local_descriptor() {
    if (value) LocalFree(value);
  }
};

using plx::testing::sid_text;

struct ace_view {
  BYTE type;
  BYTE flags;
  ACCESS_MASK mask;
  std::wstring sid;
};

// Copies the entries out in ACL order, with SIDs as text, so tests can index and compare them. acl
// must not be null, because its count is read at once.
std::vector<ace_view> aces_of(PACL acl) {
  std::vector<ace_view> result;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* raw = nullptr;
    EXPECT_TRUE(GetAce(acl, i, &raw));
    // Allowed entries and mandatory label entries share one layout of header, mask and SID, so
    // this cast serves both kinds used here.
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
    // SidStart is the first word of the SID stored in place, so its address is the address of the
    // SID.
    result.push_back({ace->Header.AceType, ace->Header.AceFlags, ace->Mask, sid_text(&ace->SidStart)});
  }
  return result;
}

TEST(SecurityDescriptorText, ProtectedFolderRules) {
  local_descriptor d;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"O:BAG:BAD:P(A;CIOI;FA;;;SY)(A;CIOI;FA;;;BA)(A;CIOI;FR;;;BU)", SDDL_REVISION_1, &d.value, &d.size));
  EXPECT_EQ(d.size, GetSecurityDescriptorLength(d.value));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(d.value, &control, &revision));
  // Equality rather than a bit test: an additional control bit, such as a defaulted or SACL flag,
  // would fail too.
  EXPECT_EQ(control, SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_DACL_PROTECTED);
  EXPECT_TRUE(IsValidSecurityDescriptor(d.value));

  PSID owner = nullptr, group = nullptr;
  BOOL defaulted = TRUE;
  ASSERT_TRUE(GetSecurityDescriptorOwner(d.value, &owner, &defaulted));
  ASSERT_TRUE(GetSecurityDescriptorGroup(d.value, &group, &defaulted));
  EXPECT_EQ(sid_text(owner), L"S-1-5-32-544");
  EXPECT_EQ(sid_text(group), L"S-1-5-32-544");

  BOOL present = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(d.value, &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  const auto aces = aces_of(dacl);
  ASSERT_EQ(aces.size(), 3u);
  const BYTE inherit = CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE;
  EXPECT_EQ(aces[0].type, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(aces[0].flags, inherit);
  // FA is FILE_ALL_ACCESS: 0x1F0000 for the standard rights and synchronize, plus 0x1FF for the
  // file-specific ones.
  EXPECT_EQ(aces[0].mask, 0x1F01FFu);
  EXPECT_EQ(aces[0].sid, L"S-1-5-18");
  // FR is 0x120000 for READ_CONTROL and SYNCHRONIZE, plus 0x89 for reading data (0x1), extended
  // attributes (0x8) and attributes (0x80).
  EXPECT_EQ(aces[2].mask, 0x120089u);
  EXPECT_EQ(aces[2].sid, L"S-1-5-32-545");
}

TEST(SecurityDescriptorText, RightsRunTogetherAndMandatoryLabel) {
  local_descriptor user_rules;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAG:BAD:(A;CIOI;DTFW;;;BU)", SDDL_REVISION_1,
                                                                   &user_rules.value, &user_rules.size));
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(user_rules.value, &present, &acl, &defaulted));
  // "DTFW" has no separator and must split into two-letter codes: DT gives 0x40 and FW gives
  // 0x120116, together 0x120156.
  EXPECT_EQ(aces_of(acl).at(0).mask, 0x40u | 0x120116u);

  local_descriptor label;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"S:(ML;;NW;;;LW)", SDDL_REVISION_1, &label.value,
                                                                   nullptr));
  // A mandatory label is stored in the SACL, not in the DACL.
  ASSERT_TRUE(GetSecurityDescriptorSacl(label.value, &present, &acl, &defaulted));
  ASSERT_TRUE(present);
  const auto aces = aces_of(acl);
  ASSERT_EQ(aces.size(), 1u);
  EXPECT_EQ(aces[0].type, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
  EXPECT_EQ(aces[0].mask, SYSTEM_MANDATORY_LABEL_NO_WRITE_UP);
  EXPECT_EQ(aces[0].sid, L"S-1-16-4096");
  ASSERT_TRUE(GetSecurityDescriptorDacl(label.value, &present, &acl, &defaulted));
  // The getter succeeds although the text has no "D:" part; absence is reported through present.
  // That differs from a DACL that is present but empty, which grants nothing.
  EXPECT_FALSE(present);
}

TEST(SecurityDescriptorText, MalformedTextIsRefused) {
  // Each text breaks one rule: unknown SID alias, unknown right, missing closing bracket, unknown
  // section, five fields instead of six, unknown entry type, unknown DACL flag, a stray letter
  // after a two-letter right, and a SID with a non-numeric part.
  for (const wchar_t* text : {L"O:XX", L"D:(A;;ZZ;;;SY)", L"D:(A;;FA;;;SY", L"Q:BA", L"D:(A;;FA;;SY)",
                              L"D:(Z;;FA;;;SY)", L"D:X(A;;FA;;;SY)", L"D:(A;;FAF;;;SY)", L"O:S-1-x"}) {
    PSECURITY_DESCRIPTOR d = nullptr;
    // Clearing the error keeps the code left by one text from satisfying the check for the next.
    SetLastError(0);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &d, nullptr)) << text;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << text;
  }
  PSECURITY_DESCRIPTOR d = nullptr;
  // The text is valid here, so the refusal is due to the revision alone and has its own error
  // code.
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BA", 2, &d, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));
}

TEST(SecurityDescriptor, AbsoluteToSelfRelative) {
  local_descriptor parsed;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYD:(A;;FA;;;WD)", SDDL_REVISION_1,
                                                                   &parsed.value, &parsed.size));
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  ASSERT_TRUE(GetSecurityDescriptorOwner(parsed.value, &owner, &defaulted));
  ASSERT_TRUE(GetSecurityDescriptorDacl(parsed.value, &present, &dacl, &defaulted));

  // The absolute form holds pointers to the owner and DACL inside parsed, so parsed must stay
  // alive until the conversion is done.
  SECURITY_DESCRIPTOR absolute;
  ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&absolute, owner, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, dacl, FALSE));

  // Deliberately too small. The failed call replaces size with the bytes needed, which the resize
  // below relies on.
  DWORD size = 4;
  std::vector<BYTE> buffer(4);
  EXPECT_FALSE(MakeSelfRelativeSD(&absolute, buffer.data(), &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Owner and DACL are the same as in the parsed text, so the packed form needs exactly as many
  // bytes.
  EXPECT_EQ(size, parsed.size);
  buffer.resize(size);
  ASSERT_TRUE(MakeSelfRelativeSD(&absolute, buffer.data(), &size));

  PSID copied_owner = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorOwner(buffer.data(), &copied_owner, &defaulted));
  // A different address with an equal SID shows that the owner was copied into the buffer and is
  // not still referenced in parsed.
  EXPECT_NE(copied_owner, owner);
  EXPECT_TRUE(EqualSid(copied_owner, owner));
  PACL copied_dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(buffer.data(), &present, &copied_dacl, &defaulted));
  ASSERT_TRUE(present);
  EXPECT_EQ(0, std::memcmp(copied_dacl, dacl, dacl->AclSize));

  // Already self-relative: nothing to convert, and its parts cannot be set in place.
  EXPECT_FALSE(MakeSelfRelativeSD(buffer.data(), nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DESCRIPTOR_FORMAT));
  // A self-relative descriptor locates its parts by offsets within its own block, so it cannot
  // take a pointer to an outside SID.
  EXPECT_FALSE(SetSecurityDescriptorOwner(buffer.data(), owner, FALSE));
}

}  // namespace
