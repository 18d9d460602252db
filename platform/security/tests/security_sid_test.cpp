/*
 * Exercises the SID functions end to end: text conversion, construction, validation, comparison,
 * well-known SIDs, and lookups between SIDs and account names. Tables drive the conversions and
 * lookups, and sid_text turns each binary result back into text so it can be compared with a
 * literal. Failure checks read GetLastError directly after the failing call, because a later API
 * call may replace the code. Ownership follows the allocator: a SID from ConvertStringSidToSidW
 * goes to LocalFree, one from AllocateAndInitializeSid goes to FreeSid, and the remaining SIDs
 * live in stack buffers that need no release.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/security/security.h"
#include "platform/security/tests/acl_support.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::testing::machine_test;

using plx::testing::sid_text;

// Adds no profile of its own, so the tests run on the fixture's default machine. The literals for
// DORAD-PC and its S-1-5-21-3623811015-3361044348-30300820 identifier must match that default.
class Sids : public machine_test {};

// Parses each input and prints it again, expecting one canonical spelling. The prefix may be lower
// case, two-letter aliases expand to full SIDs, and a hexadecimal authority that fits in 32 bits
// comes back in decimal: 0x000000000005 prints as 5, while 0x123456789ABC stays hexadecimal.
TEST_F(Sids, StringFormsRoundTrip) {
  struct row {
    const wchar_t* input;
    const wchar_t* canonical;
    BYTE sub_authorities;
  };
  const row rows[] = {
      {L"S-1-5-32-544", L"S-1-5-32-544", 2},
      {L"s-1-5-18", L"S-1-5-18", 1},
      {L"S-1-5", L"S-1-5", 0},
      {L"S-1-0x000000000005-32-545", L"S-1-5-32-545", 2},
      {L"S-1-0x123456789ABC-1", L"S-1-0x123456789ABC-1", 1},
      {L"S-1-5-21-3623811015-3361044348-30300820-1001", L"S-1-5-21-3623811015-3361044348-30300820-1001", 5},
      {L"S-1-1-0-1-2-3-4-5-6-7-8-9-10-11-12-13-14", L"S-1-1-0-1-2-3-4-5-6-7-8-9-10-11-12-13-14", 15},
      {L"S-1-16-4294967295", L"S-1-16-4294967295", 1},
      {L"BA", L"S-1-5-32-544", 2},
      {L"SY", L"S-1-5-18", 1},
      {L"WD", L"S-1-1-0", 1},
      {L"AU", L"S-1-5-11", 1},
      {L"BU", L"S-1-5-32-545", 2},
      {L"HI", L"S-1-16-12288", 1},
      {L"LA", L"S-1-5-21-3623811015-3361044348-30300820-500", 5},
  };
  for (const auto& r : rows) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(r.input, &sid)) << r.input;
    EXPECT_TRUE(IsValidSid(sid));
    EXPECT_EQ(*GetSidSubAuthorityCount(sid), r.sub_authorities) << r.input;
    // A SID is an 8-byte header (revision, count, 6-byte authority) plus 4 bytes per
    // sub-authority. S-1-5-32-544 has two, so 8 + 4 * 2 = 16 bytes; the 15-entry row reaches the
    // maximum of 68.
    EXPECT_EQ(GetLengthSid(sid), 8u + 4u * r.sub_authorities);
    EXPECT_EQ(sid_text(sid), r.canonical) << r.input;
    LocalFree(sid);
  }
}

// Several rows sit one step past a limit: 4294967296 is 2^32 and overflows a sub-authority,
// 0x1000000000000 is 2^48 and overflows the 6-byte authority, and the long row carries 16
// sub-authorities where 15 is the maximum. Aliases are case-sensitive, so "ba" fails although "BA"
// parses.
TEST_F(Sids, MalformedStringsAreInvalidSids) {
  const wchar_t* rows[] = {
      L"",         L"S",          L"S-",        L"S-1",        L"S-1-",        L"S-2-5-18",
      L"X-1-5-18", L"S-1-5-",     L"S-1--5",    L"S-1-5-x",    L"S-1-5-18 ",   L"S-1-5-4294967296",
      L"S-1-0x1000000000000-1",   L"S-1-1-0-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15",
      L"ba",       L"ZZ",         L"S-1-+5",    L"S-01x-5",
  };
  for (const wchar_t* text : rows) {
    // A recognisable non-null value shows whether a failed call wrote to the output; starting from
    // null could not tell "untouched" from "cleared". The pointer is only compared, never
    // dereferenced.
    PSID sid = reinterpret_cast<PSID>(0x1);
    // Clearing the last error keeps the code left by the previous row from satisfying the check
    // below.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(ConvertStringSidToSidW(text, &sid)) << text;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID) << text;
    EXPECT_EQ(sid, reinterpret_cast<PSID>(0x1)) << "output untouched on failure: " << text;
  }
  // Null pointers are reported as a bad parameter, not as a bad SID, so callers can tell misuse
  // from malformed text.
  PSID sid = nullptr;
  EXPECT_FALSE(ConvertStringSidToSidW(nullptr, &sid));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ConvertStringSidToSidW(L"S-1-5-18", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Sids, BuiltFromPartsHaveWindowsLayout) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                       0, &admins));
  // The authority is stored big-endian, so 5 lands in the last of its six bytes. Sub-authorities
  // are little-endian 32-bit values: 32 is 20 00 00 00 in hex, and 544 is 0x220, stored as 20 02
  // 00 00.
  const BYTE expected[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};
  // Must stop the test on a mismatch, because memcmp then reads the full 16 bytes from the SID.
  ASSERT_EQ(GetLengthSid(admins), sizeof expected);
  EXPECT_EQ(std::memcmp(admins, expected, sizeof expected), 0);
  EXPECT_EQ(*GetSidSubAuthority(admins, 1), DOMAIN_ALIAS_RID_ADMINS);
  EXPECT_EQ(GetSidIdentifierAuthority(admins)->Value[5], 5);

  PSID parsed = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(L"BA", &parsed));
  EXPECT_TRUE(EqualSid(admins, parsed));
  LocalFree(parsed);

  PSID too_many = nullptr;
  // AllocateAndInitializeSid takes exactly eight sub-authority arguments, so a count of 9 is
  // refused even though a SID itself may hold 15.
  EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 1, 2, 3, 4, 5, 6, 7, 8, &too_many));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);

  // CopySid needs room for the whole SID.
  BYTE small[12];
  // The source needs 16 bytes and the buffer offers 12, which would cut off the second
  // sub-authority.
  EXPECT_FALSE(CopySid(sizeof small, small, admins));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  BYTE room[SECURITY_MAX_SID_SIZE];
  ASSERT_TRUE(CopySid(sizeof room, room, admins));
  EXPECT_TRUE(EqualSid(room, admins));
  *GetSidSubAuthority(room, 1) = DOMAIN_ALIAS_RID_USERS;
  // EqualSid returns FALSE both for different SIDs and for invalid ones, and only the last error
  // separates them. Planting a non-zero code proves that the call resets it to ERROR_SUCCESS.
  SetLastError(ERROR_INVALID_HANDLE);
  EXPECT_FALSE(EqualSid(room, admins));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "unequal is not an error";
  // The prefix comparison ignores the final sub-authority: S-1-5-32-545 and S-1-5-32-544 share
  // everything before it.
  EXPECT_TRUE(EqualPrefixSid(room, admins));
  EXPECT_EQ(FreeSid(admins), nullptr);

  BYTE manual[SECURITY_MAX_SID_SIZE];
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  // InitializeSid fills in only the header and count; the sub-authority has to be written
  // separately before the SID is complete.
  ASSERT_TRUE(InitializeSid(manual, &world, 1));
  *GetSidSubAuthority(manual, 0) = SECURITY_WORLD_RID;
  EXPECT_EQ(sid_text(manual), L"S-1-1-0");
  EXPECT_FALSE(InitializeSid(manual, &world, 16));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Covers two ways to be invalid, a revision other than 1 and a count above 15, plus a null
// pointer. Functions that take a SID must report ERROR_INVALID_SID for such input, while
// GetLengthSid gives 0.
TEST_F(Sids, InvalidSidsAreRejected) {
  BYTE bad[SECURITY_MAX_SID_SIZE] = {2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};  // revision 2
  BYTE good[SECURITY_MAX_SID_SIZE] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  BYTE too_long[SECURITY_MAX_SID_SIZE] = {1, 16, 0, 0, 0, 0, 0, 5};
  EXPECT_FALSE(IsValidSid(bad));
  EXPECT_FALSE(IsValidSid(too_long));
  EXPECT_FALSE(IsValidSid(nullptr));
  EXPECT_TRUE(IsValidSid(good));
  EXPECT_EQ(GetLengthSid(bad), 0u);
  LPWSTR text = nullptr;
  EXPECT_FALSE(ConvertSidToStringSidW(bad, &text));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
  EXPECT_FALSE(ConvertSidToStringSidW(nullptr, &text));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
  // Here FALSE comes with ERROR_INVALID_SID, unlike the plain inequality case, which leaves
  // ERROR_SUCCESS.
  EXPECT_FALSE(EqualSid(bad, good));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
  BYTE out[SECURITY_MAX_SID_SIZE];
  EXPECT_FALSE(CopySid(sizeof out, out, bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
}

// Builds each type from its enumerator and checks that IsWellKnownSid agrees. With a null domain,
// the account administrator is formed from the local machine's identifier plus 500.
TEST_F(Sids, WellKnownSids) {
  struct row {
    WELL_KNOWN_SID_TYPE type;
    const wchar_t* text;
  };
  const row rows[] = {
      {WinWorldSid, L"S-1-1-0"},
      {WinLocalSid, L"S-1-2-0"},
      {WinCreatorOwnerSid, L"S-1-3-0"},
      {WinInteractiveSid, L"S-1-5-4"},
      {WinAuthenticatedUserSid, L"S-1-5-11"},
      {WinLocalSystemSid, L"S-1-5-18"},
      {WinLocalServiceSid, L"S-1-5-19"},
      {WinNetworkServiceSid, L"S-1-5-20"},
      {WinBuiltinDomainSid, L"S-1-5-32"},
      {WinBuiltinAdministratorsSid, L"S-1-5-32-544"},
      {WinBuiltinUsersSid, L"S-1-5-32-545"},
      {WinBuiltinGuestsSid, L"S-1-5-32-546"},
      {WinLowLabelSid, L"S-1-16-4096"},
      {WinMediumLabelSid, L"S-1-16-8192"},
      {WinHighLabelSid, L"S-1-16-12288"},
      {WinSystemLabelSid, L"S-1-16-16384"},
      {WinAccountAdministratorSid, L"S-1-5-21-3623811015-3361044348-30300820-500"},
  };
  for (const auto& r : rows) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    // The size is in-out: capacity going in, bytes used coming out. It has to be set again before
    // each call.
    DWORD size = sizeof sid;
    ASSERT_TRUE(CreateWellKnownSid(r.type, nullptr, sid, &size)) << r.text;
    EXPECT_EQ(size, GetLengthSid(sid));
    EXPECT_EQ(sid_text(sid), r.text);
    EXPECT_TRUE(IsWellKnownSid(sid, r.type)) << r.text;
  }
  DWORD size = 4;
  BYTE small[4];
  EXPECT_FALSE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, small, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The failed call still reports the size needed: 8 + 4 * 2 = 16 for the administrators group. A
  // null buffer with size 0 works the same way and gives 8 + 4 = 12 for S-1-1-0.
  EXPECT_EQ(size, 16u);
  size = 0;
  EXPECT_FALSE(CreateWellKnownSid(WinWorldSid, nullptr, nullptr, &size));
  EXPECT_EQ(size, 12u);
  BYTE sid[SECURITY_MAX_SID_SIZE];
  // Full capacity is restored so that the unknown type is the only possible reason for failure.
  size = sizeof sid;
  EXPECT_FALSE(CreateWellKnownSid(static_cast<WELL_KNOWN_SID_TYPE>(500), nullptr, sid, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A given account domain is used for the domain-relative accounts; a non-domain SID is refused.
  PSID domain = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-21-1-2-3", &domain));
  size = sizeof sid;
  ASSERT_TRUE(CreateWellKnownSid(WinAccountGuestSid, domain, sid, &size));
  EXPECT_EQ(sid_text(sid), L"S-1-5-21-1-2-3-501");
  LocalFree(domain);
  ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-32", &domain));
  size = sizeof sid;
  EXPECT_FALSE(CreateWellKnownSid(WinAccountGuestSid, domain, sid, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  LocalFree(domain);
}

// Maps SIDs to names and then repeats each lookup with a short name buffer. The counts change
// meaning with the outcome: for SYSTEM, success gives 6 without the terminator and failure asks
// for 7 with it.
TEST_F(Sids, AccountNames) {
  struct row {
    const wchar_t* sid;
    const wchar_t* name;
    const wchar_t* domain;
    SID_NAME_USE use;
  };
  const row rows[] = {
      {L"S-1-5-21-3623811015-3361044348-30300820-1001", L"User", L"DORAD-PC", SidTypeUser},
      {L"S-1-5-21-3623811015-3361044348-30300820-500", L"Administrator", L"DORAD-PC", SidTypeUser},
      {L"S-1-1-0", L"Everyone", L"", SidTypeWellKnownGroup},
      {L"S-1-5-18", L"SYSTEM", L"NT AUTHORITY", SidTypeWellKnownGroup},
      {L"S-1-5-19", L"LOCAL SERVICE", L"NT AUTHORITY", SidTypeWellKnownGroup},
      {L"S-1-5-32-544", L"Administrators", L"BUILTIN", SidTypeAlias},
      {L"S-1-5-32-545", L"Users", L"BUILTIN", SidTypeAlias},
      {L"S-1-16-12288", L"High Mandatory Level", L"Mandatory Label", SidTypeLabel},
  };
  for (const auto& r : rows) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(r.sid, &sid));
    wchar_t name[64], domain[64];
    DWORD name_chars = 64, domain_chars = 64;
    SID_NAME_USE use{};
    ASSERT_TRUE(LookupAccountSidW(nullptr, sid, name, &name_chars, domain, &domain_chars, &use)) << r.sid;
    EXPECT_STREQ(name, r.name);
    EXPECT_STREQ(domain, r.domain);
    EXPECT_EQ(name_chars, std::wcslen(r.name));
    EXPECT_EQ(domain_chars, std::wcslen(r.domain));
    EXPECT_EQ(use, r.use);

    // Short buffers report what both need, with the terminator.
    name_chars = 1;
    // The successful call overwrote this count with the domain's length, so the capacity is put
    // back. The domain buffer is large enough, yet its required size is still reported.
    domain_chars = 64;
    EXPECT_FALSE(LookupAccountSidW(nullptr, sid, name, &name_chars, domain, &domain_chars, &use));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(name_chars, std::wcslen(r.name) + 1);
    EXPECT_EQ(domain_chars, std::wcslen(r.domain) + 1);
    LocalFree(sid);
  }
  PSID unknown = nullptr;
  // Well formed but belonging to no account on this machine, so the lookup fails in mapping, not
  // in validation.
  ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-21-1-2-3-1001", &unknown));
  wchar_t name[64], domain[64];
  DWORD name_chars = 64, domain_chars = 64;
  SID_NAME_USE use{};
  EXPECT_FALSE(LookupAccountSidW(nullptr, unknown, name, &name_chars, domain, &domain_chars, &use));
  EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
  // Uses the same unmapped SID with another machine's name; ERROR_BAD_NETPATH shows that the
  // system name is judged before the SID.
  EXPECT_FALSE(LookupAccountSidW(L"\\\\ELSEWHERE", unknown, name, &name_chars, domain, &domain_chars, &use));
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
  LocalFree(unknown);
}

// Runs the lookup in the other direction. Names match without regard to case, may carry the
// machine name as a prefix, and the machine name alone yields the identifier that its accounts
// extend.
TEST_F(Sids, AccountNamesAndTheComputerNameGiveTheirSids) {
  const struct {
    const wchar_t* name;
    const wchar_t* sid;  // null: not mapped
    SID_NAME_USE use;
  } rows[] = {
      {L"User", L"S-1-5-21-3623811015-3361044348-30300820-1001", SidTypeUser},
      {L"dorad-pc\\user", L"S-1-5-21-3623811015-3361044348-30300820-1001", SidTypeUser},
      {L"Administrator", L"S-1-5-21-3623811015-3361044348-30300820-500", SidTypeUser},
      {L"DORAD-PC", L"S-1-5-21-3623811015-3361044348-30300820", SidTypeDomain},
      {L"Nobody", nullptr, SidTypeUnknown},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(plx::platform::to_utf8(r.name));
    // 68 bytes is the largest SID, 8 + 4 * 15, so the first lookup cannot fail for lack of SID
    // space.
    BYTE sid[68];
    wchar_t domain[32];
    DWORD sid_bytes = sizeof sid, domain_chars = 32;
    SID_NAME_USE use{};
    const BOOL found = LookupAccountNameW(nullptr, r.name, sid, &sid_bytes, domain, &domain_chars, &use);
    if (!r.sid) {
      EXPECT_FALSE(found);
      EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(sid_text(sid), r.sid);
    EXPECT_EQ(sid_bytes, GetLengthSid(sid));
    EXPECT_STREQ(domain, L"DORAD-PC");
    EXPECT_EQ(domain_chars, 8u);
    EXPECT_EQ(use, r.use);

    // Either buffer too small: both sizes needed, the domain's with its terminator.
    DWORD small_sid = 8, small_domain = 32;
    // Only the SID buffer is short here. User needs 8 + 4 * 5 = 28 bytes and DORAD-PC needs 8 + 4
    // * 4 = 24; the domain needs 8 characters plus a terminator, 9.
    EXPECT_FALSE(LookupAccountNameW(nullptr, r.name, sid, &small_sid, domain, &small_domain, &use));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small_sid, sid_bytes);
    EXPECT_EQ(small_domain, 9u);
    // Now the SID has room and only the domain is short, proving that either shortage alone fails
    // the call and reports both sizes.
    small_sid = sizeof sid;
    small_domain = 3;
    EXPECT_FALSE(LookupAccountNameW(nullptr, r.name, sid, &small_sid, domain, &small_domain, &use));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small_sid, sid_bytes);
    EXPECT_EQ(small_domain, 9u);
  }
}

}  // namespace
