// The submission run in a process of its own, for the tests that kill it before one of its changes: local
// settings over C:\Data and C:\Defs as the tests' fixture has them, one run, exit 0 when the run returned 0
// and 1 otherwise.
#include "framework/settings/src/property/settings.h"
#include "platform/windows.h"
#include "script/tests/local_settings.h"
#include "services/submission/sample_submission.h"

int wmain(int, wchar_t**) {
  static plx::settings::Config config;
  plx::repository::testing::UseLocalSettings(config, L"C:\\Data", L"C:\\Defs");
  return plx::services::submission::SubmitSamples(nullptr) == 0 ? 0 : 1;
}
