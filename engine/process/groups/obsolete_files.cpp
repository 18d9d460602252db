// The files of an old program generation that the next restart deletes (see
// MervikProcess::ScheduleObsoleteFilesRemoval).
#include <exception>
#include <string>
#include <vector>

#include "base/files/directories/directory_enum.h"
#include "base/files/paths/fs_redirection.h"
#include "base/files/paths/path_names.h"
#include "engine/process/mervik_process.h"
#include "packages/files/safe_names.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

constexpr const wchar_t* kSetupFiles[] = {L"dorad.setup",    L"setup.ovr",   L"ifavo.ovr",
                                          L"ifavo.dll",      L"Components.ini", L"history.ini",
                                          L"summary.txt",    L"SwitcherTo9.log", L"setup.log"};
constexpr const wchar_t* kPackageMasks[] = {L"winsys-*.vpx", L"winsys64-*.vpx", L"part-vusk-*.vpx", L"vusk-*.vpx"};

void ScheduleDeletion(const std::wstring& path) { MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT); }

// `folder` without its trailing backslash; a folder that cannot be listed has nothing to schedule.
void ScheduleMatches(const std::wstring& folder, const std::wstring& mask) {
  std::vector<std::wstring> paths;
  try {
    files::enum_directory(folder, paths, mask, false, true);
  } catch (const std::exception&) {
    return;
  }
  for (const std::wstring& path : paths) ScheduleDeletion(path);
}

std::wstring WithoutTrailingSlash(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

}  // namespace

bool MervikProcess::ScheduleObsoleteFilesRemoval() {
  if (!pkg_engine_ || !pkg_engine_->IsProgramBuildAtMost1995()) return false;
  if (!state_.IsSfxStart() && state_.operation != 10) return true;

  const std::wstring setup = WithoutTrailingSlash(state_.mSymbols.ExpandPath(L"%SETUPPATH%"));
  for (const wchar_t* name : kSetupFiles) ScheduleDeletion(files::CombinePath(setup, name));
  // A damaged setup.ini must not steer the deletions out of the setup folder.
  const std::wstring& product = setup_state_.setup_ini.ProductId();
  if (IsSafeFileName(product)) {
    ScheduleMatches(setup, L"setup_" + product + L"-*.vpx");
    ScheduleMatches(setup, L"ifavo_" + product + L"-*.vpx");
  }
  for (const wchar_t* mask : kPackageMasks) ScheduleMatches(setup, mask);

  const std::wstring drivers = files::CombinePath(WithoutTrailingSlash(state_.mSymbols.ExpandPath(L"%SYS%")), L"drivers");
  files::fs_redirection_auto redirection;
  ScheduleMatches(drivers, L"plx*.sys.sum");
  return true;
}

}  // namespace plx::mervik
