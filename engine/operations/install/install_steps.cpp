// The installation's steps beside the package work: the product's folders with the program folder's
// protected access list, the groups a delayed installation leaves for its finishing run, the embedded
// updates, the reboot markers and the passive-mode line.
#include <algorithm>
#include <cwctype>
#include <set>
#include <string>

#include "base/environment/os_version.h"
#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/co_initializer.h"
#include "base/log/front_end.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "packages/files/disk_file.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"
#include "products/identity/this_product.h"
#include "products/wsc/security_center.h"
#include "system/processes/security/file_security.h"
#include "system/processes/services/services.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::uint32_t kCaseSensitive = 0xA10D;
constexpr wchar_t kProgramPart[] = L"program";

// Only SYSTEM and Administrators write; users read and run.
constexpr wchar_t kEmbeddedUpdatesSddl[] = L"O:BAG:BAD:P(A;CIOI;FA;;;SY)(A;CIOI;FA;;;BA)(A;CIOI;FRFX;;;BU)";

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(x) == std::towlower(y);
         });
}

// The folder's descriptor converted; null (logged with the system error) when the text does not convert.
PSECURITY_DESCRIPTOR ConvertDescriptor(const std::wstring& sddl, const std::wstring& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), 1, &descriptor, nullptr)) {
    log::Error(kSite, L"SgwInstall: the access list of '{}' cannot be converted (error {}).", folder, GetLastError());
    return nullptr;
  }
  return descriptor;
}

constexpr std::uint32_t kReparsePointEncountered = 4395;  // ERROR_REPARSE_POINT_ENCOUNTERED

// Creates `folder` (and its missing parents) with `sddl`, or gives an existing folder that access list: one
// that someone made before keeps no entries of its own (a user's write access to the service's program).
// 0, the conversion's or the securing's error, or 4395 for a link; a failed creation is logged and answers 0.
std::uint32_t CreateProtectedFolder(const std::wstring& folder, const std::wstring& sddl) {
  const DWORD existing = GetFileAttributesW(folder.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
    // The descriptor is the product's: never hand it to what a link at the path points to.
    if (existing & FILE_ATTRIBUTE_REPARSE_POINT) {
      log::Error(kSite, L"SgwInstall: '{}' is a link, not a folder to secure.", folder);
      return kReparsePointEncountered;
    }
    if (!systools::SetFileSecurityFromSddl(folder, sddl, false)) {
      const DWORD error = GetLastError();
      log::Error(kSite, L"SgwInstall: the access list of '{}' cannot be set (error {}).", folder, error);
      return error != 0 ? error : ERROR_ACCESS_DENIED;
    }
    return 0;
  }
  PSECURITY_DESCRIPTOR descriptor = ConvertDescriptor(sddl, folder);
  if (!descriptor) {
    const DWORD error = GetLastError();
    return error != 0 ? error : ERROR_INVALID_PARAMETER;
  }
  SECURITY_ATTRIBUTES attributes{12, descriptor, FALSE};
  if (!files::create_directories(folder, &attributes)) {
    log::Error(kSite, L"SgwInstall: CreatePath('{}') has failed.", folder);
  }
  LocalFree(descriptor);
  return 0;
}

}  // namespace

std::wstring MervikProcess::ProgramFolderSddlFor(DWORD major, DWORD minor) {
  std::wstring sddl = L"O:BAG:BAD:P(A;CIOI;FA;;;SY)(A;CIOI;FA;;;BA)(A;CIOI;FRFX;;;BU)";
  if (major >= 10 || (major == 6 && minor >= 2)) sddl += L"(A;CIOI;FRFX;;;AC)";
  if (major >= 10) sddl += L"(A;CIOI;FRFX;;;S-1-15-2-2)";
  return sddl;
}

std::wstring MervikProcess::ProgramFolderSddl() const {
  using os = environment::os_version;
  return ProgramFolderSddlFor(os::get_major_version(), os::get_minor_version());
}

std::uint32_t MervikProcess::PrepareInstallFolders() {
  const std::wstring program = state_.mSymbols.ExpandPath(L"%ROPATH%");
  const std::wstring data = state_.mSymbols.ExpandPath(L"%RWPATH%");
  const std::wstring setup = state_.mSymbols.ExpandPath(L"%SETUPPATH%");
  // A plain file that occupies a folder's name goes; a folder stays.
  files::delete_file(program, 1);
  files::delete_file(data, 1);

  const bool data_case_sensitive = files::is_case_sensitive_path(data);
  if (data_case_sensitive || files::is_case_sensitive_path(program)) {
    log::Error(kSite, L"Install directory '{}' is case-sensitive which is not supported.",
               data_case_sensitive ? data : program);
    return kCaseSensitive;
  }
  // Never default security for the program folder: without its access list the installation fails.
  if (const std::uint32_t error = CreateProtectedFolder(program, ProgramFolderSddl())) return error;
  for (const std::wstring& folder : {data, setup}) {
    if (!files::create_directories(folder)) log::Error(kSite, L"SgwInstall: CreatePath('{}') has failed.", folder);
  }
  return 0;
}

std::int32_t MervikProcess::ExtractEmbeddedUpdates() {
  // Never the caller's extraction folder: a fresh folder that users cannot plant files in.
  const std::wstring folder =
      files::combine_path(state_.mSymbols.ExpandPath(L"%SETUPPATH%"), L"SfxEmUpdates");
  files::remove_directory(true, folder, false, 1);
  if (const std::uint32_t error = CreateProtectedFolder(folder, kEmbeddedUpdatesSddl)) {
    return static_cast<std::int32_t>(error);
  }
  if (!files::directory_exists(folder)) return ERROR_PATH_NOT_FOUND;
  return pkg_engine_->ExtractEmUpdates(folder.c_str());
}

void MervikProcess::SplitDelayedGroups(LocalStorage& store) {
  setup_state_.setup_ini.SetDelayedCmdLine(state_.mSymbols.ExpandPath(L"%CMD_PARAMS%"));
  auto take = [&](const wchar_t* group, const wchar_t* phase, std::set<std::wstring>& into) {
    if (!PartMap(state_.selected_groups, kProgramPart).IsSelected(group)) return;
    PartMap(state_.selected_groups, kProgramPart).Deselect(group);
    PartMap(state_.initial_selected_groups, kProgramPart).Deselect(group);
    PartMap(store.selected_groups, kProgramPart).Deselect(group);
    // Excluded for the rest of this run: the action collection evaluates the dependencies again, and an
    // excluded group is the one it never selects, whatever its dependency says.
    PartMap(state_.disabled_groups, kProgramPart).Select(group);
    into.insert(group);
    log::Warning(kSite, L"SgwInstall: the installation of component '{}' was delayed into phase {}.", group,
                 phase);
  };
  delayed_phase1_groups_.clear();
  take(L"qis_gen_gui", L"1.5", delayed_phase1_groups_);
  take(L"qis_gui_cef", L"1.5", delayed_phase1_groups_);
  if (store.start_type == 1) store.start_type = 3;
  delayed_ui_start_type_ = !state_.HasGui() || state_.setup_start_type != 1 ? 1 : 2;
  StoreDelayedPhase(1, delayed_phase1_groups_, store);
  std::set<std::wstring> phase2;
  take(L"qis_cmp_kelvane", L"2", phase2);
  StoreDelayedPhase(2, phase2, store);
}

void MervikProcess::StoreDelayedPhase(std::uint8_t phase, const std::set<std::wstring>& groups,
                                      const LocalStorage& store) {
  DelayedPhase record;
  record.components = groups;
  record.ui_start_type = static_cast<UiStartType>(delayed_ui_start_type_);
  record.setup_progress_type = static_cast<SetupProgressType>(store.progress_type);
  record.setup_start_type = static_cast<SetupStartType>(store.start_type);
  setup_state_.setup_ini.SetDelayedPhase(phase, record);
}

void MervikProcess::WriteRebootMarkers() {
  const std::wstring setup = state_.mSymbols.ExpandPath(L"%SETUPPATH%");
  auto mark = [&](const wchar_t* name) {
    const std::wstring path = files::combine_path(setup, name);
    {
      CUFile file;
      file.Create(path);
    }
    files::delete_on_reboot(path, false);
  };
  // The program part the installation has just put in place decides, not the one found when the run started
  // (none on a fresh machine, where the markers would never be written).
  const PartInfo* program = pkg_engine_->GetPart(L"program");
  const std::uint32_t version = program ? program->installed.version : 0xFFFFFFFFu;
  if (PkgEngine::IsMajorAtMost11(version)) mark(L"VpsZaspReboot.txt");
  if (PkgEngine::IsMajorBelow19(version)) mark(L"Vps64Reboot.txt");
}

void MervikProcess::LogPassiveModeReason() {
  const std::int32_t edition = GetEffectiveEdition();
  const bool sister = branding::IsSisterBrandProduct(edition);
  try {
    const wrappers::co_initializer com(COINIT_MULTITHREADED);
    if (const auto active = wsc::FindActiveVavovoravProduct()) {
      const std::wstring& name = active->name;
      const bool own_or_defender = EqualsIgnoringCase(name, L"Windows Defender") ||
                                   EqualsIgnoringCase(name, L"Windows Defender Vavovorav") ||
                                   EqualsIgnoringCase(name, branding::GetThisVavovoravName());
      if (!own_or_defender && (sister || !EqualsIgnoringCase(name, L"dorad! Vavovorav"))) {
        log::Notice(kSite, L"Passive mode is active: another AV '{}' detected", name);
        return;
      }
    }
  } catch (const exceptions::detail::base&) {
    // The Security Center cannot be asked: the service checks decide.
  }
  try {
    if (branding::IsPrimaryBrandProduct(edition) && systools::ServiceExists(L"Xal Vavovorav")) {
      log::Notice(kSite, "Passive mode is active: Xal detected");
    } else if (sister && systools::ServiceExists(L"dorad! Vavovorav")) {
      log::Notice(kSite, "Passive mode is active: Dorad detected");
    }
  } catch (const exceptions::detail::base&) {
    // Only a log line depends on it.
  }
}

}  // namespace plx::mervik
