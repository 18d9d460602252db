// Complete setup states told apart by one number, shared by the tests and their peer program: every field
// that a torn write could mix carries the number, and many groups make each save take a while.
#pragma once

#include <string>

#include "packages/setup_state/setup_ini/setup_ini.h"

namespace plx::mervik::testing {

inline constexpr const wchar_t* kSampleSetupFolder = L"C:\\Program Files\\Dorad Software\\Dorad\\setup";
inline constexpr int kSampleGroups = 400;

inline SetupIni sample_state(int n) {
  SetupIni state;
  state.SetSetupFolder(kSampleSetupFolder, false);
  state.edition = n;
  state.product_id = L"qis";
  state.cookie = L"cookie-" + std::to_wstring(n);
  state.build_id = L"build-" + std::to_wstring(n);
  state.new_installer = {L"mervik.exe", L"", L"New"};
  state.parts[L"program"].current = {L"part-" + std::to_wstring(n) + L".vpx", 0x0A040000 + n, n, {0x01, 0x02}};
  state.parts[L"vps"].current = {L"vps-" + std::to_wstring(n) + L".vpx", 0x17000000 + n, n, {}};
  for (int g = 0; g < kSampleGroups; ++g) state.SetGroupState(L"program", L"qis_group_" + std::to_wstring(g), n);
  return state;
}

// The number of the sample this state is, or -1 when any field disagrees with that sample.
inline int sample_number(const SetupIni& state) {
  const SetupIni expected = sample_state(state.edition);
  if (state.cookie != expected.cookie || state.build_id != expected.build_id || state.parts != expected.parts) {
    return -1;
  }
  return state.edition;
}

}  // namespace plx::mervik::testing
