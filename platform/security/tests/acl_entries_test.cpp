// SetEntriesInAclW: how explicit-access entries merge into an old ACL (canonical order, grant and deny merging,
// set and revoke), trustees by name, and the errors of malformed input.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/security/acl_entries.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/security/security.h"
#include "platform/security/security_descriptors.h"
#include "platform/security/tests/acl_support.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::testing::acl_text;
using plx::testing::explicit_for;

// The DACL of an SDDL text, kept with its descriptor.
class sddl_acl {
 public:
  explicit sddl_acl(const wchar_t* dacl_text) {
    if (!dacl_text) return;
    const std::wstring sddl = std::wstring(L"D:") + dacl_text;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd_, nullptr))
        << sddl.c_str();
    BOOL present = FALSE, defaulted = FALSE;
    if (sd_) GetSecurityDescriptorDacl(sd_, &present, &acl_, &defaulted);
  }
  ~sddl_acl() {
    if (sd_) LocalFree(sd_);
  }
  sddl_acl(const sddl_acl&) = delete;
  sddl_acl& operator=(const sddl_acl&) = delete;
  PACL get() const { return acl_; }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
  PACL acl_ = nullptr;
};

// A SID from its text, owned.
class sid_of {
 public:
  explicit sid_of(const wchar_t* text) { EXPECT_TRUE(ConvertStringSidToSidW(text, &sid_)) << text; }
  ~sid_of() { LocalFree(sid_); }
  sid_of(const sid_of&) = delete;
  sid_of& operator=(const sid_of&) = delete;
  PSID get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

struct entry {
  ACCESS_MODE mode;
  ACCESS_MASK mask;
  DWORD inheritance;
  const wchar_t* sid;
};

// Runs SetEntriesInAclW and answers the result as text, or the error code.
std::wstring merged(const wchar_t* old_dacl, const std::vector<entry>& entries) {
  const sddl_acl old(old_dacl);
  std::vector<std::unique_ptr<sid_of>> sids;
  std::vector<EXPLICIT_ACCESS_W> list;
  for (const entry& e : entries) {
    sids.push_back(std::make_unique<sid_of>(e.sid));
    list.push_back(explicit_for(sids.back()->get(), e.mode, e.mask, e.inheritance));
  }
  PACL result = nullptr;
  const DWORD rc =
      SetEntriesInAclW(static_cast<ULONG>(list.size()), list.empty() ? nullptr : list.data(), old.get(), &result);
  if (rc != ERROR_SUCCESS) return L"error " + std::to_wstring(rc);
  std::wstring text = acl_text(result);
  LocalFree(result);
  return text;
}

class AclEntries : public plx::testing::machine_test {};

TEST_F(AclEntries, MergesIntoCanonicalOrder) {
  constexpr const wchar_t* WD = L"S-1-1-0";
  constexpr const wchar_t* SY = L"S-1-5-18";
  constexpr const wchar_t* BU = L"S-1-5-32-545";
  struct row {
    const char* what;
    const wchar_t* old_dacl;  // nullptr: no old ACL
    std::vector<entry> entries;
    const wchar_t* expected;
  };
  const row rows[] = {
      {"a new deny goes before every allow", L"(A;;0xF01FF;;;SY)(A;;0xF01FF;;;BA)",
       {{DENY_ACCESS, 0x100, NO_INHERITANCE, WD}},
       L"D:0x100:S-1-1-0 A:0xf01ff:S-1-5-18 A:0xf01ff:S-1-5-32-544"},
      {"a new deny goes before the old denies", L"(D;;0x1;;;BU)", {{DENY_ACCESS, 0x2, NO_INHERITANCE, WD}},
       L"D:0x2:S-1-1-0 D:0x1:S-1-5-32-545"},
      {"a grant takes up the trustee's allow and goes first", L"(A;;0x2;;;BU)(A;;0x1;;;WD)",
       {{GRANT_ACCESS, 0x4, NO_INHERITANCE, WD}}, L"A:0x5:S-1-1-0 A:0x2:S-1-5-32-545"},
      {"a grant of other inheritance is an entry of its own", L"(A;;0x1;;;WD)",
       {{GRANT_ACCESS, 0x4, SUB_CONTAINERS_AND_OBJECTS_INHERIT, WD}}, L"A(3):0x4:S-1-1-0 A:0x1:S-1-1-0"},
      {"a grant leaves the trustee's deny", L"(D;;0x4;;;WD)", {{GRANT_ACCESS, 0x4, NO_INHERITANCE, WD}},
       L"D:0x4:S-1-1-0 A:0x4:S-1-1-0"},
      {"a deny merges into the trustee's deny", L"(D;;0x1;;;WD)", {{DENY_ACCESS, 0x2, NO_INHERITANCE, WD}},
       L"D:0x3:S-1-1-0"},
      {"set discards the trustee's allow and deny", L"(D;;0x8;;;WD)(A;;0x1;;;WD)(A;;0x2;;;BU)",
       {{SET_ACCESS, 0x4, NO_INHERITANCE, WD}}, L"A:0x4:S-1-1-0 A:0x2:S-1-5-32-545"},
      {"revoke removes the trustee's explicit entries", L"(D;;0x8;;;WD)(A;;0x1;;;WD)(A;;0x2;;;BU)",
       {{REVOKE_ACCESS, 0, NO_INHERITANCE, WD}}, L"A:0x2:S-1-5-32-545"},
      {"inherited entries stay last and revoke leaves them", L"(A;ID;0x1;;;WD)(A;;0x2;;;BU)",
       {{REVOKE_ACCESS, 0, NO_INHERITANCE, WD}, {DENY_ACCESS, 0x10, NO_INHERITANCE, BU}},
       L"D:0x10:S-1-5-32-545 A:0x2:S-1-5-32-545 A(10):0x1:S-1-1-0"},
      {"an old ACL out of order comes back canonical", L"(A;;0x1;;;WD)(A;ID;0x8;;;SY)(D;;0x2;;;BU)", {},
       L"D:0x2:S-1-5-32-545 A:0x1:S-1-1-0 A(10):0x8:S-1-5-18"},
      {"no old ACL", nullptr, {{GRANT_ACCESS, 0x1, NO_INHERITANCE, WD}, {DENY_ACCESS, 0x2, NO_INHERITANCE, SY}},
       L"D:0x2:S-1-5-18 A:0x1:S-1-1-0"},
      {"entries apply in order", nullptr,
       {{GRANT_ACCESS, 0x1, NO_INHERITANCE, WD}, {GRANT_ACCESS, 0x2, NO_INHERITANCE, WD},
        {SET_ACCESS, 0x8, NO_INHERITANCE, BU}, {REVOKE_ACCESS, 0, NO_INHERITANCE, BU}},
       L"A:0x3:S-1-1-0"},
      {"generic rights are kept as given", nullptr, {{GRANT_ACCESS, GENERIC_ALL, NO_INHERITANCE, WD}},
       L"A:0x10000000:S-1-1-0"},
      {"audits come first and merge by kind", L"(A;;0x1;;;WD)",
       {{SET_AUDIT_SUCCESS, 0x1, NO_INHERITANCE, WD}, {SET_AUDIT_SUCCESS, 0x2, NO_INHERITANCE, WD},
        {SET_AUDIT_FAILURE, 0x4, NO_INHERITANCE, WD}},
       L"U(40):0x3:S-1-1-0 U(80):0x4:S-1-1-0 A:0x1:S-1-1-0"},
      {"nothing at all is an empty ACL", nullptr, {}, L""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(merged(r.old_dacl, r.entries), r.expected);
  }
}

TEST_F(AclEntries, TrusteesByName) {
  HANDLE token = GetCurrentProcessToken();
  BYTE buffer[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size));
  const std::wstring me = plx::testing::sid_text(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
  for (const wchar_t* name : {L"CURRENT_USER", L"User", L"user"}) {
    SCOPED_TRACE(testing::Message() << name);
    EXPLICIT_ACCESS_W e{};
    e.grfAccessPermissions = 0x1;
    e.grfAccessMode = GRANT_ACCESS;
    e.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    e.Trustee.ptstrName = const_cast<LPWSTR>(name);
    PACL result = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &e, nullptr, &result), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(acl_text(result), L"A:0x1:" + me);
    LocalFree(result);
  }
}

TEST_F(AclEntries, MalformedInputFails) {
  sid_of everyone(L"S-1-1-0");
  BYTE bad_sid[12] = {2, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};  // revision 2
  ACL broken{ACL_REVISION, 0, sizeof(ACL), 1, 0};         // one entry in no room
  struct row {
    const char* what;
    EXPLICIT_ACCESS_W entry;
    PACL old_acl;
    DWORD expected;
  };
  const auto with = [&](auto change) {
    EXPLICIT_ACCESS_W e = explicit_for(everyone.get(), GRANT_ACCESS, 0x1, NO_INHERITANCE);
    change(e);
    return e;
  };
  const row rows[] = {
      {"unknown mode", with([](EXPLICIT_ACCESS_W& e) { e.grfAccessMode = static_cast<ACCESS_MODE>(9); }), nullptr,
       ERROR_INVALID_PARAMETER},
      {"unknown inheritance", with([](EXPLICIT_ACCESS_W& e) { e.grfInheritance = 0x10; }), nullptr,
       ERROR_INVALID_PARAMETER},
      {"bad trustee form", with([](EXPLICIT_ACCESS_W& e) { e.Trustee.TrusteeForm = TRUSTEE_BAD_FORM; }), nullptr,
       ERROR_INVALID_PARAMETER},
      {"multiple trustee",
       with([](EXPLICIT_ACCESS_W& e) { e.Trustee.MultipleTrusteeOperation = TRUSTEE_IS_IMPERSONATE; }), nullptr,
       ERROR_INVALID_PARAMETER},
      {"invalid SID", with([&](EXPLICIT_ACCESS_W& e) { e.Trustee.ptstrName = reinterpret_cast<LPWSTR>(bad_sid); }),
       nullptr, ERROR_INVALID_SID},
      {"unknown name", with([](EXPLICIT_ACCESS_W& e) {
         e.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
         e.Trustee.ptstrName = const_cast<LPWSTR>(L"Nobody Here");
       }),
       nullptr, ERROR_NONE_MAPPED},
      {"malformed old ACL", with([](EXPLICIT_ACCESS_W&) {}), &broken, ERROR_INVALID_ACL},
  };
  for (row r : rows) {
    SCOPED_TRACE(r.what);
    PACL result = reinterpret_cast<PACL>(0x1);
    EXPECT_EQ(SetEntriesInAclW(1, &r.entry, r.old_acl, &result), r.expected);
    EXPECT_EQ(result, reinterpret_cast<PACL>(0x1)) << "nothing is handed out on failure";
  }
  EXPLICIT_ACCESS_W ok = explicit_for(everyone.get(), GRANT_ACCESS, 0x1, NO_INHERITANCE);
  EXPECT_EQ(SetEntriesInAclW(1, &ok, nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  PACL result = nullptr;
  EXPECT_EQ(SetEntriesInAclW(1, nullptr, nullptr, &result), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
