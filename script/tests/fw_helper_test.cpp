#include <gtest/gtest.h>

#include <algorithm>

#include "script/filtering/fw_helper.h"
#include "script/tests/script_log.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/wfp_objects.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using plx::testing::seed_wfp;
using plx::testing::wfp_keys;

constexpr const wchar_t* kDorad = L"{08C1E7E7-4E47-4D05-BE1F-E72415D480F1}";
constexpr const wchar_t* kXal = L"{A5CED273-34F6-4CC5-8A30-7426F25B0881}";
constexpr const wchar_t* kOther = L"{11111111-2222-3333-4444-555555555555}";
constexpr const wchar_t* kLayerA = L"{D4220BD3-62CE-4F08-AE88-B56E8526DF50}";  // first group
constexpr const wchar_t* kLayerB = L"{E1735BDE-013F-4655-B351-A49E15762DF0}";  // last group
constexpr const wchar_t* kUnlisted = L"{99999999-9999-9999-9999-999999999999}";

std::vector<std::wstring> Sorted(std::vector<std::wstring> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class WfpRemoval : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    if (commit_fails) p.document["network"]["wfp_commit_fails"] = true;
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    testing::StartRecording();
  }
  void SeedMachine() {
    seed_wfp({L"Provider", kDorad, L"Dorad", L"", L""});
    seed_wfp({L"Provider", kXal, L"Xal", L"", L""});
    seed_wfp({L"Provider", kOther, L"Other", L"", L""});
    seed_wfp({L"Filter", L"{00000000-0000-0000-0000-00000000000A}", L"dorad a", kDorad, kLayerA});
    seed_wfp({L"Filter", L"{00000000-0000-0000-0000-00000000000B}", L"xal b", kXal, kLayerB});
    seed_wfp({L"Filter", L"{00000000-0000-0000-0000-00000000000C}", L"other a", kOther, kLayerA});
    seed_wfp({L"Filter", L"{00000000-0000-0000-0000-00000000000D}", L"dorad unlisted", kDorad, kUnlisted});
    seed_wfp({L"Callout", L"{00000000-0000-0000-0000-0000000000C1}", L"dorad callout", kDorad, kLayerB});
    seed_wfp({L"Callout", L"{00000000-0000-0000-0000-0000000000C2}", L"other callout", kOther, kLayerB});
    seed_wfp({L"SubLayer", L"{00000000-0000-0000-0000-0000000000E1}", L"xal sublayer", kXal, L""});
    seed_wfp({L"SubLayer", L"{00000000-0000-0000-0000-0000000000E2}", L"other sublayer", kOther, L""});
  }
  bool commit_fails = false;
};

TEST_F(WfpRemoval, OnlyTheProductProvidersObjectsGoInOneTransaction) {
  SeedMachine();
  EXPECT_EQ(FwHelper::RemoveProductWfpObjects(), 0u);
  EXPECT_EQ(Sorted(wfp_keys(L"Provider")), std::vector<std::wstring>{kOther});
  EXPECT_EQ(Sorted(wfp_keys(L"Filter")), (std::vector<std::wstring>{L"{00000000-0000-0000-0000-00000000000C}",
                                                                      L"{00000000-0000-0000-0000-00000000000D}"}))
      << "another provider's filter stays, and so does one on a layer outside the list";
  EXPECT_EQ(wfp_keys(L"Callout"), std::vector<std::wstring>{L"{00000000-0000-0000-0000-0000000000C2}"});
  EXPECT_EQ(wfp_keys(L"SubLayer"), std::vector<std::wstring>{L"{00000000-0000-0000-0000-0000000000E2}"});
  for (const wchar_t* line : {L"Removing the Filter \"dorad a\"", L"Removing the Filter \"xal b\"",
                              L"Removing the Callout \"dorad callout\"", L"Removing the SubLayer \"xal sublayer\"",
                              L"Removing the Provider \"Dorad\"", L"Removing the Provider \"Xal\""}) {
    EXPECT_EQ(testing::Logged(line, log::level::info), 1) << strings::to_narrow_utf8(line);
  }
  // Nothing of theirs left: every layer reports no filters, the providers are gone, and that is success.
  testing::StartRecording();
  EXPECT_EQ(FwHelper::RemoveProductWfpObjects(), 0u);
  EXPECT_EQ(testing::Logged(L"Remove_Filters: There are no filters present", log::level::debug), 36 * 2 - 2)
      << "the two layers that hold the other provider's filter have something present";
}

class WfpRemovalWithFailingCommit : public WfpRemoval {
 protected:
  WfpRemovalWithFailingCommit() { commit_fails = true; }
};

TEST_F(WfpRemovalWithFailingCommit, AFailedCommitRemovesNothing) {
  SeedMachine();
  EXPECT_EQ(FwHelper::RemoveProductWfpObjects(), 0x8032000Fu);
  EXPECT_EQ(wfp_keys(L"Provider").size(), 3u);
  EXPECT_EQ(wfp_keys(L"Filter").size(), 4u);
  EXPECT_EQ(wfp_keys(L"Callout").size(), 2u);
  EXPECT_EQ(testing::Logged(L"FwpmTransactionCommit0 failed [2150760463]", log::level::error), 1);
}

}  // namespace
}  // namespace plx::repository
