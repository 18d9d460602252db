// The compatibility page's commands: next and back with the folder check of the folder issues, the re-run of
// the checks, the walk through the notices, the folder picker, the Recycle Bin, the Windows list of installed
// programs and the support site; Enter on an element with an id clicks next.
#include <string>
#include <vector>

#include "base/log/front_end.h"
#include "offers/local_storage.h"
#include "platform/shell/recycle_bin.h"
#include "platform/windows.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/folders/install_folder.h"
#include "ui/setup/pages/compatibility/px_behav_compatibility.h"
#include "ui/setup/pages/groups/control_values.h"

namespace {

const plx::log::LogSite kSite("wizard", "6D1E0B73", __LINE__);

constexpr std::int32_t kDiskSpaceKind = 2, kCaseSensitiveKind = 7;

}  // namespace

BOOL PxBehav_Compatibility::handle_key(HELEMENT element, HL_KEY_PARAMS& params) {
  ClickNextOnEnter(params);
  return PxBehav_Setup::handle_key(element, params);
}

bool PxBehav_Compatibility::OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) {
  const bool folder_issue = current_.id == kDiskSpaceKind || current_.id == kCaseSensitiveKind;
  if ((id == L"next" || id == L"back") && folder_issue && !CheckFolderOnLeave(id == L"next")) return false;
  if (id == L"next") {
    if (!OnNext()) return false;
    return PxBehav_Setup::OnCommand(id, element, target);
  }
  if (id == L"other_px_action") {
    OpenInstalledPrograms();
    return PxBehav_Setup::OnCommand(id, element, target);
  }
  if (id == L"choose_path") {
    ChoosePath();
    return false;
  }
  if (id == L"txt_empty_recycle_bin") {
    // The shell's own confirmation and progress.
    SHEmptyRecycleBinW(nullptr, nullptr, 0);
    return false;
  }
  if (id == L"support_link") {
    if (SetupApp* app = SetupApp::Current()) app->OpenUrl(kSupportUrl);
    return false;
  }
  return PxBehav_Setup::OnCommand(id, element, target);
}

bool PxBehav_Compatibility::CheckFolderOnLeave(bool next) {
  const std::wstring folder = plx::setup_groups::ValueText(FindElement("dest_path"));
  bool not_absolute = false, forbidden = false, not_empty = false, case_sensitive = false;
  const bool accepted = IsValidInstallFolder(folder, &not_absolute, &forbidden, &not_empty, &case_sensitive);
  const bool kind7 = current_.id == kCaseSensitiveKind;
  if (next) {
    SetElementInvalid("dest_path", !accepted);
    // A folder that is still case-sensitive is stored: the re-check then shows the issue again.
    if (!accepted && !(kind7 && case_sensitive)) {
      ShowInstallFolderError(not_absolute, forbidden, not_empty);
      return false;
    }
  }
  const bool store = accepted || (kind7 && (!next || case_sensitive));
  if (LocalStorage* storage = Storage(); store && storage) storage->SetProgramFolder(folder.c_str());
  return true;
}

bool PxBehav_Compatibility::OnNext() {
  LocalStorage* storage = Storage();
  if (issue_shown_ && pending_.empty()) {
    const std::shared_ptr<CompChecker> checker = storage ? storage->compatibility_checker : nullptr;
    std::vector<CompIssue> issues;
    if (checker) {
      checker->Start(storage->last_check_type);
      checker->Wait();  // at most the checker's bound; what it found by then counts
      issues = checker->GetIssues();
    }
    if (SetIssues(std::move(issues))) return true;
    Reload();
    return false;
  }
  if (!pending_.empty()) pending_.pop_back();
  if (pending_.empty()) return true;
  current_ = pending_.back();
  issue_shown_ = true;
  ShowIssue();
  return false;
}

void PxBehav_Compatibility::ChoosePath() {
  HELEMENT field = FindElement("dest_path");
  std::wstring folder = plx::setup_groups::ValueText(field);
  if (!BrowseForFolder(folder)) return;
  plx::setup_groups::SetValueText(field, folder);
  SetElementInvalid("dest_path", !IsValidInstallFolder(folder, nullptr, nullptr, nullptr, nullptr));
}

void PxBehav_Compatibility::OpenInstalledPrograms() {
  wchar_t program[MAX_PATH] = {};
  const DWORD length = ExpandEnvironmentStringsW(kInstalledProgramsProgram, program, MAX_PATH);
  if (length == 0 || length > MAX_PATH) {
    plx::log::Error(kSite, "The control panel's path cannot be formed: {}", GetLastError());
    return;
  }
  std::wstring line = std::wstring(program) + L" " + kInstalledProgramsArgument;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    plx::log::Error(kSite, "The control panel did not start: {}", GetLastError());
    return;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
}
