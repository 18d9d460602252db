// Data protection: round trips in both scopes, entropy, descriptions, and blobs that must not open.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using bytes = std::vector<BYTE>;

DATA_BLOB blob_of(bytes& b) { return DATA_BLOB{static_cast<DWORD>(b.size()), b.data()}; }

// Protects `plain`; the blob's bytes, empty on failure (the error stays in the last error).
bytes protect(const bytes& plain, const bytes* entropy, DWORD flags, const wchar_t* description = nullptr) {
  bytes in = plain, e = entropy ? *entropy : bytes();
  DATA_BLOB data = blob_of(in), extra = blob_of(e), out{};
  if (!CryptProtectData(&data, description, entropy ? &extra : nullptr, nullptr, nullptr, flags, &out)) return {};
  bytes result(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return result;
}

// Unprotects; false with the last error on failure.
bool unprotect(const bytes& blob, const bytes* entropy, bytes* plain, std::wstring* description = nullptr) {
  bytes in = blob, e = entropy ? *entropy : bytes();
  DATA_BLOB data = blob_of(in), extra = blob_of(e), out{};
  LPWSTR text = nullptr;
  if (!CryptUnprotectData(&data, description ? &text : nullptr, entropy ? &extra : nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out))
    return false;
  plain->assign(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  if (description) {
    *description = text;
    LocalFree(text);
  }
  return true;
}

constexpr DWORD kMachine = CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN;

class Dpapi : public plx::testing::machine_test {};

TEST_F(Dpapi, RoundTripsInBothScopesWithEntropyAndDescription) {
  const bytes secret = {'t', 'o', 'p', 0, 's', 'e', 'c', 'r', 'e', 't'}, entropy = {1, 2, 3, 4, 5};
  for (DWORD flags : {kMachine, DWORD{CRYPTPROTECT_UI_FORBIDDEN}}) {
    const bytes blob = protect(secret, &entropy, flags, L"d\u00e9scription \U0001F511");
    ASSERT_FALSE(blob.empty()) << GetLastError();
    EXPECT_EQ(std::search(blob.begin(), blob.end(), secret.begin(), secret.end()), blob.end()) << "not in the clear";
    bytes plain;
    std::wstring description;
    ASSERT_TRUE(unprotect(blob, &entropy, &plain, &description)) << GetLastError();
    EXPECT_EQ(plain, secret);
    EXPECT_EQ(description, L"d\u00e9scription \U0001F511");
  }
  // Empty data and no entropy at all.
  const bytes blob = protect({}, nullptr, kMachine);
  ASSERT_FALSE(blob.empty());
  bytes plain = {9};
  ASSERT_TRUE(unprotect(blob, nullptr, &plain));
  EXPECT_TRUE(plain.empty());
  EXPECT_TRUE(std::filesystem::exists(machine().root() / "dpapi" / "machine.key"));
}

TEST_F(Dpapi, OtherEntropyAChangedBlobOrGarbageDoNotOpen) {
  const bytes secret(100, 0x5A), entropy = {1, 2, 3}, other = {1, 2, 4};
  const bytes blob = protect(secret, &entropy, kMachine);
  ASSERT_FALSE(blob.empty());
  bytes plain;
  struct attempt {
    const char* what;
    bytes blob;
    const bytes* entropy;
  };
  std::vector<attempt> attempts = {{"other entropy", blob, &other}, {"no entropy", blob, nullptr},
                                   {"truncated", bytes(blob.begin(), blob.end() - 1), &entropy},
                                   {"extended", blob, &entropy}, {"empty", bytes(), &entropy},
                                   {"garbage", bytes(200, 0x41), &entropy}};
  attempts[3].blob.push_back(0);
  for (std::size_t at : {std::size_t{5}, std::size_t{14}, std::size_t{30}, blob.size() / 2, blob.size() - 1}) {
    bytes changed = blob;
    changed[at] ^= 0x01;
    attempts.push_back({"one bit changed", changed, &entropy});
  }
  for (const attempt& a : attempts) {
    SetLastError(0);
    EXPECT_FALSE(unprotect(a.blob, a.entropy, &plain)) << a.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << a.what;
  }
}

TEST_F(Dpapi, ABlobOpensOnlyOnItsOwnMachine) {
  const bytes secret = {42}, entropy = {7};
  const bytes blob = protect(secret, &entropy, kMachine);
  ASSERT_FALSE(blob.empty());
  bytes plain;
  {
    plx::testing::temp_machine other;
    plx::platform::attach_machine(other.root());
    EXPECT_FALSE(unprotect(blob, &entropy, &plain));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }
  plx::platform::attach_machine(machine().root());
  ASSERT_TRUE(unprotect(blob, &entropy, &plain)) << "the machine's secret persists";
  EXPECT_EQ(plain, secret);
}

TEST_F(Dpapi, ArgumentsAndPrompts) {
  bytes in = {1};
  DATA_BLOB data = blob_of(in), out{};
  EXPECT_FALSE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, kMachine, &out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  int reserved = 0;
  EXPECT_FALSE(CryptProtectData(&data, nullptr, nullptr, &reserved, nullptr, kMachine, &out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CRYPTPROTECT_PROMPTSTRUCT prompt{sizeof(prompt), CRYPTPROTECT_PROMPT_ON_PROTECT, nullptr, L"?"};
  EXPECT_FALSE(CryptProtectData(&data, nullptr, nullptr, nullptr, &prompt, CRYPTPROTECT_LOCAL_MACHINE, &out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  ASSERT_TRUE(CryptProtectData(&data, nullptr, nullptr, nullptr, &prompt, kMachine, &out)) << "no UI: no prompt";
  LocalFree(out.pbData);
}

// The user scope is the caller's account: LocalSystem, and each user a thread impersonates, has its own.
class DpapiOfAService : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    Json::Value doc;
    doc["run_as"] = "system";
    Json::Value anna;
    anna["name"] = "Anna";
    anna["sid"] = "S-1-5-21-3623811015-3361044348-30300820-1002";
    doc["accounts"].append(anna);
    Json::Value s1, s2;
    s1["id"] = 1;
    s1["user"] = "User";
    s2["id"] = 2;
    s2["user"] = "Anna";
    doc["sessions"].append(s1);
    doc["sessions"].append(s2);
    p.document = doc;
    return p;
  }
  static void impersonate(ULONG session) {
    HANDLE token = nullptr;
    ASSERT_TRUE(WTSQueryUserToken(session, &token)) << GetLastError();
    ASSERT_TRUE(ImpersonateLoggedOnUser(token)) << GetLastError();
    CloseHandle(token);
  }
};

TEST_F(DpapiOfAService, EachAccountOpensOnlyItsOwnBlobs) {
  const bytes plain = {1, 2, 3};
  const bytes of_system = protect(plain, nullptr, 0);
  ASSERT_FALSE(of_system.empty());
  impersonate(1);
  const bytes of_user = protect(plain, nullptr, 0);
  bytes got;
  EXPECT_FALSE(unprotect(of_system, nullptr, &got));
  ASSERT_TRUE(unprotect(of_user, nullptr, &got));
  EXPECT_EQ(got, plain);
  ASSERT_TRUE(RevertToSelf());
  impersonate(2);
  const bytes of_anna = protect(plain, nullptr, 0);
  EXPECT_FALSE(unprotect(of_user, nullptr, &got));
  EXPECT_TRUE(unprotect(of_anna, nullptr, &got));
  ASSERT_TRUE(RevertToSelf());
  EXPECT_FALSE(unprotect(of_user, nullptr, &got));
  EXPECT_FALSE(unprotect(of_anna, nullptr, &got));
  ASSERT_TRUE(unprotect(of_system, nullptr, &got));
  EXPECT_EQ(got, plain);
  // The machine scope is the same for everybody.
  impersonate(1);
  const bytes of_machine = protect(plain, nullptr, CRYPTPROTECT_LOCAL_MACHINE);
  ASSERT_TRUE(RevertToSelf());
  EXPECT_TRUE(unprotect(of_machine, nullptr, &got));
  const auto keys = machine().root() / "dpapi";
  EXPECT_TRUE(std::filesystem::exists(keys / "user-S-1-5-18.key"));
  EXPECT_TRUE(std::filesystem::exists(keys / "user-S-1-5-21-3623811015-3361044348-30300820-1001.key"));
  EXPECT_TRUE(std::filesystem::exists(keys / "user-S-1-5-21-3623811015-3361044348-30300820-1002.key"));
}

}  // namespace
