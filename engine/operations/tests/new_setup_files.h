// The new setup's seven binaries and their component codes on each platform that has them, as the tests of
// the hand-off to a new setup expect them.
//
// Test tooling; one thread.
#pragma once

#include <string>
#include <vector>

namespace plx::mervik::testing {

inline constexpr int kPlatformX86 = 1, kPlatformX64 = 2, kPlatformArm = 4, kPlatformArm64 = 5;

inline const std::vector<std::wstring>& NewSetupFiles() {
  static const std::vector<std::wstring> files = {L"mervik.exe", L"mervik.dll", L"HTMLayout.dll", L"plxOfferTool.exe",
                                                  L"Ruvex.exe",  L"Dumvor.exe", L"haltrun.exe"};
  return files;
}

// The component codes in the order of NewSetupFiles; none on a platform without new-setup files.
inline std::vector<std::wstring> NewSetupCodes(int platform) {
  switch (platform) {
    case kPlatformX86:
      return {L"dolbrack_qis", L"mervik_qis", L"setvane_qis", L"offertool_qis", L"ruvex_qis", L"dumvor_x86_qis",
              L"haltrun_x86_qis"};
    case kPlatformX64:
      return {L"dolbrack_x64_qis", L"mervik_x64_qis", L"setvane_x64_qis", L"offertool_x64_qis", L"ruvex_x64_qis",
              L"dumvor_x64_qis", L"haltrun_x64_qis"};
    case kPlatformArm64:
      return {L"dolbrack_arm64_qis", L"mervik_arm64_qis", L"setvane_arm64_qis", L"offertool_arm64_qis",
              L"ruvex_arm64_qis", L"dumvor_arm64_qis", L"haltrun_arm64_qis"};
    default:
      return {};
  }
}

}  // namespace plx::mervik::testing
