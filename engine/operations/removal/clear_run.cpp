// The clear run (MervikProcess::SgwSfxClear): the removal tools of the program part extracted again, then the
// uninstallation of every part of the installation that the GUI store names, after a check of its folder.
#include <cwctype>
#include <set>
#include <string>

#include "base/files/folders/folders.h"
#include "base/log/front_end.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/groups/action_collection.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/actions/actions_factory.h"
#include "system/processes/security/privileges.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::uint32_t kCannotContinue = 0xA003;
constexpr std::uint32_t kCommitOrder = 2000;
constexpr const wchar_t* kToolGroups[] = {L"qis_gen_tools", L"qis_gen_tools_x86", L"qis_gen_tools_x64",
                                          L"qis_gen_tools_arm64", L"qis_gen_xalremover"};

bool IsToolGroup(const std::wstring& name) {
  for (const wchar_t* group : kToolGroups) {
    if (platform::iequals(name, group)) return true;
  }
  return false;
}

std::wstring WithoutTrailingBackslashes(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

std::wstring Folder(UINT (*WINAPI query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH];
  const UINT length = query(buffer, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(buffer, length);
}

}  // namespace

bool IsRemovableProgramFolder(const std::wstring& folder) {
  const std::wstring path = WithoutTrailingBackslashes(folder);
  // Absolute: a drive letter and a backslash, or a UNC name; a drive root is no product's folder.
  const bool drive = path.size() >= 2 && std::iswalpha(path[0]) && path[1] == L':';
  const bool unc = folder.rfind(L"\\\\", 0) == 0;
  if (path.empty() || (!drive && !unc) || (drive && (path.size() == 2 || folder[2] != L'\\'))) return false;
  if (unc) {
    // "\\server\share" is a root as well: a folder within the share is wanted.
    const std::size_t server = path.find(L'\\', 2);
    if (server == std::wstring::npos || path.find(L'\\', server + 1) == std::wstring::npos) return false;
  }
  std::set<std::wstring> system_folders = {Folder(GetWindowsDirectoryW), Folder(GetSystemDirectoryW)};
  for (const environment::platform_kind platform : {environment::x86, environment::x64, environment::arm64}) {
    system_folders.insert(files::get_program_files_folder(platform));
  }
  for (const std::wstring& system : system_folders) {
    if (!system.empty() && platform::iequals(path, WithoutTrailingBackslashes(system))) return false;
  }
  return true;
}

int MervikProcess::SgwSfxClear(LocalStorage* storage, GuiWizard*) {
  log::Info(kSite, "Sfx clear has started.");
  error_code_ = 0;
  if (!storage) return WizardOutcome(error_code_);
  if (ProgressCallback* progress = storage->progress) {
    progress->EnableCancel(false);
    progress->ShowProgress(true);
    progress->ClearCancel();
  }
  // Everything below the program folder goes: never a folder the system or every program lives in.
  if (!IsRemovableProgramFolder(storage->program_folder)) {
    log::Error(kSite, L"Sfx clear: '{}' is not a product's program folder; nothing is removed.",
               storage->program_folder);
    error_code_ = kCannotContinue;
    storage->result_failed = true;
    storage->result_kind = 1;
    WriteStatistics();
    return WizardOutcome(error_code_);
  }
  systools::EnablePrivilege(L"SeRestorePrivilege", true);
  const std::wstring program = WithoutTrailingBackslashes(storage->program_folder);
  state_.mSymbols.SetSymbol(L"%ROPATH%", program + L"\\", repository::kSymbolPath);
  state_.mSymbols.SetSymbol(L"%RWPATH%", WithoutTrailingBackslashes(storage->data_folder) + L"\\",
                            repository::kSymbolPath);
  state_.mSymbols.SetSymbol(L"%SETUPPATH%", program + L"\\setup\\", repository::kSymbolPath);
  state_.edition = storage->edition;
  state_.sub_edition = storage->sub_edition;

  GroupDefinitions* definitions = group_definitions();
  if (definitions && definitions->partGroups.count(L"program")) {
    try {
      ExpandSymbols({L"program"});
      ActionCollection actions;
      for (const auto& [name, group] : definitions->partGroups.at(L"program")) {
        if (!IsToolGroup(name) || (group.condition && !group.condition->Evaluate(state_))) continue;
        for (const auto& [destination, file] : group.files) {
          const ActionLists& lists = file.actions();
          const auto install = lists.find(L"install");
          if (install == lists.end()) continue;
          for (const auto& action : install->second) AddAction(actions, action);
        }
      }
      if (const auto commit = repository::CreateAction(state_, L"commit-extracted-files")) {
        if (auto* generic = dynamic_cast<repository::ActionGeneric*>(commit.get())) generic->mOrder = kCommitOrder;
        AddAction(actions, commit);
      }
      // A list of its own: its commit is not taken for one that ran before.
      state_.mCommitted = false;
      for (const auto& [order, action] : actions) action->Execute(state_);
    } catch (const exceptions::detail::base& e) {
      // The tools are a help to the removal, which follows whatever became of them.
      log::Error(kSite, e, "Sfx clear: the removal tools could not be extracted.");
    }
  }

  error_code_ = UninstallProduct(false);
  storage->result_failed = error_code_ != 0 && error_code_ != 0xA005;
  storage->result_kind = state_.IsRebootNeeded() ? 3 : 1;
  WriteStatistics();
  return WizardOutcome(error_code_);
}

}  // namespace plx::mervik
