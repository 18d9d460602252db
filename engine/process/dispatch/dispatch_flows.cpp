// The flows the dispatch performs itself: the copy of a self-extracting installer, the configuration refresh,
// the silent-uninstall authorisation, the forbidden-version question, and the programs queued after a flow
// (see MervikProcess::DispatchOperation).
#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>
#include <string_view>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "base/root/queries/process_queries.h"
#include "base/signing/file_signature.h"
#include "engine/process/dispatch/corvil_downloader.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "net/download/dld_wrapper.h"
#include "offers/local_storage.h"
#include "packages/descriptions/pkg_product.h"
#include "packages/engine/pkg_uat.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "settings/error_texts/error_texts.h"
#include "system/shell/launch_queue.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "7D03B9E2", __LINE__);

constexpr std::uint32_t kInvalidSignature = 0xA001;
constexpr std::uint32_t kFailed = 50;
// Key set 1 (the product's installers); sets 1 and 4 (the setup programs of either brand).
constexpr std::uint32_t kInstallerKinds = 2;
constexpr std::uint32_t kSetupProgramKinds = 18;
constexpr std::uint8_t kCopyAttempts = 10;
constexpr std::uint32_t kDoradSigner = 11, kOtherBrandSigner = 5;

constexpr std::uint32_t kSecondBrand = 2;

bool SameName(const std::wstring& a, const wchar_t* b) {
  const std::wstring_view other(b);
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

std::wstring SfxFolder(MervikState& state) { return state.mSymbols.ExpandPath(L"%SETUPPATH%\\Sfx"); }

// The options text of a copy of the run's command line without its program, with `extra` after one blank.
std::wstring ArgumentsOf(CommandLine& command_line, const std::wstring& extra) {
  command_line.SetProgramPath(L"");
  std::wstring text = command_line.ToString(false);
  if (!extra.empty()) text += L" " + extra;
  return text;
}

// The setup program to start after this run (folder, program file, extra arguments): the setup state's
// record, whose program is the engine program until the install scripts name another.
NewInstallerInfo SetupProgramRecord(const State& setup_state) {
  NewInstallerInfo record = setup_state.setup_ini.NewInstaller();
  if (record.launcher.empty()) record.launcher = L"mervik.exe";
  return record;
}

// The parent is a self-extracting setup program of this brand's signer started for the median step.
bool IsSetupParent() {
  DWORD parent = 0;
  wchar_t* text = nullptr;
  if (root::GetParentProcessId(GetCurrentProcessId(), &parent) != 0) return false;
  if (root::GetProcessCommandLine(parent, &text) != 0 || !text) return false;
  const CommandLine parent_line(text);
  root::FreeProcessCommandLine(text);
  const std::wstring program = parent_line.program_path().value_or(L"");
  if (!SameName(files::get_file_name(program), L"mervik.exe") || !parent_line.HasOption(L"sfx") ||
      !parent_line.HasOption(L"median")) {
    return false;
  }
  const branding::Brand brand = branding::GetThisBrand();
  const std::uint32_t expected = brand == branding::Brand::dorad                       ? kDoradSigner
                                 : static_cast<std::uint32_t>(brand) == kSecondBrand ? kOtherBrandSigner
                                                                                      : 0;
  root::FileSignatureRecord signer;
  return expected != 0 && root::VerifyFileSignature(program, kSetupProgramKinds, &signer) &&
         signer.product_code == expected;
}

}  // namespace

std::uint32_t MervikProcess::CopySfx() {
  const std::wstring* option = state_.command_line.FindOption(L"copy_sfx", 8);
  const std::wstring source = option ? *option : L"";
  if (!root::VerifyFileSignature(source, kInstallerKinds)) {
    log::Error(kSite, L"Signature of '{}' is invalid.", source);
    return kInvalidSignature;
  }
  const std::wstring folder = SfxFolder(state_);
  if (!files::create_directories(folder)) {
    const DWORD code = GetLastError();
    log::Error(kSite, L"CreatePath('{}') has failed (code {}).", folder, FormatErrorCode(static_cast<std::int32_t>(code)));
    return code;
  }
  // The copy is checked again under a temporary name, so that a file swapped after the first check never
  // lands under the installer's own name.
  const std::wstring name = files::get_file_name(source);
  const std::wstring target = files::combine_path(folder, name);
  const std::wstring temporary = target + L".tmp";
  if (!files::copy_file(source, temporary, true, kCopyAttempts)) {
    const DWORD code = GetLastError();
    log::Error(kSite, L"SuperCopyFile('{}', '{}') has failed (code {}).", source, target,
               FormatErrorCode(static_cast<std::int32_t>(code)));
    return code;
  }
  if (!root::VerifyFileSignature(temporary, kInstallerKinds)) {
    files::delete_file(temporary, 1);
    log::Error(kSite, L"Signature of '{}' is invalid.", temporary);
    return kInvalidSignature;
  }
  if (!files::move_file(temporary, target, true, kCopyAttempts)) {
    const DWORD code = GetLastError();
    files::delete_file(temporary, 1);
    log::Error(kSite, L"SuperCopyFile('{}', '{}') has failed (code {}).", source, target,
               FormatErrorCode(static_cast<std::int32_t>(code)));
    return code;
  }
  log::Info(kSite, L"SuperCopyFile('{}', '{}') - ok", source, target);
  return 0;
}

bool MervikProcess::FetchRemoteConfiguration() {
  try {
    const std::shared_ptr<CorvilDownloader> downloader = CorvilDownloader::Create(
        state_, local_storage_.get(), download_wrapper_ ? &download_wrapper_->GetProxySettings() : nullptr);
    if (!downloader->Download(true)) return false;
    downloader->Apply();
    return true;
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, "Remote configuration has failed: {}", e.what());
    return false;
  }
}

std::uint32_t MervikProcess::RefreshConfiguration() {
  if (FetchRemoteConfiguration()) {
    error_code_ = 0;
    return 0;
  }
  // A refresh that fetched nothing never ends as a success.
  if (error_code_ == 0) error_code_ = kFailed;
  return error_code_;
}

bool MervikProcess::IsSilentUninstallAllowed() {
  if (IsSetupParent()) return true;
  const std::wstring stats = state_.mSymbols.ExpandPath(L"%SETUPPATH%\\Stats.ini");
  return ini::read_int(stats, L"Common", L"SilentUninstallEnabled", 0) == 1;
}

std::uint32_t MervikProcess::AnswerVersionForbidden() {
  PartVersion program;
  if (!setup_state_.setup_ini.GetPartInfo(L"program", program)) {
    log::Error(kSite, "Unable to get current program version info!");
    error_code_ = 0;
    return 0;
  }
  const auto version = static_cast<std::uint32_t>(program.version);
  const std::wstring setup_folder = state_.mSymbols.ExpandPath(L"%SETUPPATH%");
  bool forbidden = false;
  PkgProduct description;
  if (description.Load(files::combine_path(setup_folder, L"prod-pgm.vpx")) == 0) {
    if (description.IsForbiddenVersion(version)) {
      forbidden = true;
    } else if (const UatRecord& uat = description.uat[0]; uat.present) {
      PkgUat assistant;
      std::wstring reason;
      forbidden = assistant.Load(files::combine_path(setup_folder, uat.name), uat.signature) == 0 &&
                  assistant.IsVersionForbidden(setup_state_.setup_ini.ProductId(), version, reason);
    }
  }
  if (forbidden) error_code_ = 2;
  log::Notice(kSite, "Program version {:#x} {} forbidden.", version, forbidden ? "is" : "is not");
  return forbidden ? error_code_ : 0;
}

void MervikProcess::QueueSfxSetupUpdate() {
  const NewInstallerInfo record = SetupProgramRecord(setup_state_);
  CommandLine command_line = state_.command_line;
  std::wstring folder = files::combine_path(state_.container_folder, record.directory);
  if (state_.product_installed) {
    const std::wstring copy = files::combine_path(SfxFolder(state_), record.directory);
    if (files::copy_directory(folder, copy)) {
      folder = copy;
    } else {
      log::Error(kSite, L"copy_directory('{}','{}') has failed.", folder, copy);
    }
  }
  command_line.GetOrAdd(L"sfx").clear();
  command_line.GetOrAdd(L"online_installer").clear();
  const std::wstring program = files::combine_path(folder, record.launcher);
  launch_queue_->Add(program, ArgumentsOf(command_line, record.params), true, System::LaunchMode::Plain,
                     kSetupProgramKinds);
}

void MervikProcess::QueueControlPanelRestart() {
  CommandLine command_line = state_.command_line;
  if (state_.operation == 4) {
    command_line.GetOrAdd(L"instop") = L"repair";
  } else {
    command_line.GetOrAdd(L"instop") = L"update_vps_and_program";
    if (state_.edition != -1 && state_.edition != GetInstalledEdition()) {
      command_line.GetOrAdd(L"edition") = std::to_wstring(state_.edition);
    } else {
      command_line.Remove(L"edition");
    }
    if (!state_.sub_edition.empty()) command_line.GetOrAdd(L"sub_edition") = state_.sub_edition;
  }
  command_line.GetOrAdd(L"wait").clear();
  const NewInstallerInfo record = SetupProgramRecord(setup_state_);
  const std::wstring folder = files::combine_path(state_.mSymbols.ExpandPath(L"%SETUPPATH%"), record.directory);
  launch_queue_->Add(files::combine_path(folder, record.launcher), ArgumentsOf(command_line, record.params), false,
                     System::LaunchMode::Plain);
}

void MervikProcess::QueueUiProgram() {
  const std::wstring program =
      files::combine_path(state_.mSymbols.ExpandPath(L"%ROPATH%"), branding::GetThisUiExeName());
  if (!files::file_exists(program)) return;
  const bool gui = state_.HasGui();
  const wchar_t* argument = gui && state_.welcome ? L"/welcome" : L"/nogui";
  launch_queue_->Add(program, argument, false, gui ? System::LaunchMode::NonElevated : System::LaunchMode::ForAllUsers);
}

}  // namespace plx::mervik
