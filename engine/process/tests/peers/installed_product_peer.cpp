// Test peer: detects the installed product of its machine without preparing the engine, saving what it had
// to guess (detection_sweep_test.cpp); exits with 0 when a setup state was found. Its settings come from the
// folders C:\Settings\Data and Defs, without monitoring, as a run has them at detection.
#include "engine/process/mervik_process.h"
#include "script/tests/local_settings.h"

int wmain(int, wchar_t**) {
  static plx::settings::Config config;
  plx::repository::testing::UseLocalSettings(config, L"C:\\Settings\\Data", L"C:\\Settings\\Defs");
  plx::mervik::MervikProcess process;
  return process.DetectInstalledDorad(false) ? 0 : 1;
}
