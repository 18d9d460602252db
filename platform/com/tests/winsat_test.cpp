// The WinSAT query class over the profile: the assessment's state, rating and scores, a score the
// assessment lacks, and a machine without the class.
#include "platform/com/winsat.h"

#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/shell/shell_objects.h"
#include "tests/support/machine_fixture.h"

namespace {

IProvideWinSATResultsInfo* results(HRESULT& created) {
  IQueryRecentWinSATAssessment* query = nullptr;
  created = CoCreateInstance(CLSID_CQueryWinSAT, nullptr, CLSCTX_INPROC_SERVER, IID_IQueryRecentWinSATAssessment,
                             reinterpret_cast<void**>(&query));
  if (!query) return nullptr;
  IProvideWinSATResultsInfo* info = nullptr;
  EXPECT_EQ(query->get_Info(&info), S_OK);
  EXPECT_EQ(query->Release(), 0u);
  return info;
}

TEST(WinSat, TheAssessmentOfTheProfile) {
  plx::platform::machine_profile profile;
  profile.document["winsat"]["state"] = 2;
  profile.document["winsat"]["system_rating"] = 5.9;
  profile.document["winsat"]["memory"] = 7.8;
  profile.document["winsat"]["cpu"] = 7.5;
  profile.document["winsat"]["d3d"] = 6.2;
  profile.document["winsat"]["graphics"] = 6.0;  // no disk score
  const plx::testing::temp_machine machine(profile);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  HRESULT created = E_FAIL;
  IProvideWinSATResultsInfo* info = results(created);
  ASSERT_EQ(created, S_OK);
  ASSERT_NE(info, nullptr);
  WINSAT_ASSESSMENT_STATE state = WINSAT_ASSESSMENT_STATE_UNKNOWN;
  EXPECT_EQ(info->get_AssessmentState(&state), S_OK);
  EXPECT_EQ(state, WINSAT_ASSESSMENT_STATE_INCOHERENT_WITH_HARDWARE);
  float rating = 0;
  EXPECT_EQ(info->get_SystemRating(&rating), S_OK);
  EXPECT_FLOAT_EQ(rating, 5.9f);
  struct Row {
    WINSAT_ASSESSMENT_TYPE kind;
    HRESULT result;
    float score;
  };
  const Row rows[] = {{WINSAT_ASSESSMENT_MEMORY, S_OK, 7.8f}, {WINSAT_ASSESSMENT_CPU, S_OK, 7.5f},
                      {WINSAT_ASSESSMENT_DISK, E_FAIL, 0}, {WINSAT_ASSESSMENT_D3D, S_OK, 6.2f},
                      {WINSAT_ASSESSMENT_GRAPHICS, S_OK, 6.0f}, {static_cast<WINSAT_ASSESSMENT_TYPE>(5), E_INVALIDARG, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    IProvideWinSATAssessmentInfo* one = nullptr;
    EXPECT_EQ(info->GetAssessmentInfo(row.kind, &one), row.result);
    if (row.result != S_OK) {
      EXPECT_EQ(one, nullptr);
      continue;
    }
    ASSERT_NE(one, nullptr);
    float score = 0;
    EXPECT_EQ(one->get_Score(&score), S_OK);
    EXPECT_FLOAT_EQ(score, row.score);
    EXPECT_EQ(one->Release(), 0u);
  }
  EXPECT_EQ(info->Release(), 0u);
  CoUninitialize();
}

TEST(WinSat, AssessmentWithoutARating) {
  plx::platform::machine_profile profile;
  profile.document["winsat"]["state"] = 0;
  const plx::testing::temp_machine machine(profile);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  HRESULT created = E_FAIL;
  IProvideWinSATResultsInfo* info = results(created);
  ASSERT_NE(info, nullptr);
  float rating = 0;
  EXPECT_EQ(info->get_SystemRating(&rating), E_FAIL);
  WINSAT_ASSESSMENT_STATE state = WINSAT_ASSESSMENT_STATE_VALID;
  EXPECT_EQ(info->get_AssessmentState(&state), S_OK);
  EXPECT_EQ(state, WINSAT_ASSESSMENT_STATE_UNKNOWN);
  info->Release();
  CoUninitialize();
}

TEST(WinSat, AMachineWithoutWinsatHasNoClass) {
  const plx::testing::temp_machine machine;
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  HRESULT created = S_OK;
  EXPECT_EQ(results(created), nullptr);
  EXPECT_EQ(created, REGDB_E_CLASSNOTREG);
  CoUninitialize();
}

}  // namespace
