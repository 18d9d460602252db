// The preparation before the operation (see MervikProcess::PrepareOperation): what every run does once it
// holds the single-instance lock, then the gates of a self-extracting start.
#include <string>

#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "engine/gui/gui_wizard.h"
#include "engine/process/mervik_process.h"
#include "engine/process/preparation/prepare_gates.h"
#include "offers/local_storage.h"
#include "packages/formats/packed_version.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"
#include "products/identity/this_product.h"
#include "settings/error_texts/error_texts.h"
#include "telemetry/stats/mervik_stats.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "B3F1C7A2", __LINE__);

constexpr std::uint32_t kCannotContinue = 0xA003;
constexpr std::uint32_t kInitFailed = 8;
constexpr std::uint32_t kLastBadBuild = 1995;
constexpr std::uint32_t kOnlineFailureCaption = 10121, kOnlineFailureText = 10122;
constexpr std::size_t kMaxCorruptedText = 1024;

bool IsConnectionFailure(std::uint32_t code) {
  // The transfer could not reach a server: not resolved, timed out, refused.
  return code == 12007 || code == 12002 || code == 12029;
}

std::wstring Format(const std::wstring& pattern, const std::wstring& value) {
  const auto at = pattern.find(L"%s");
  if (at == std::wstring::npos) return pattern;
  return pattern.substr(0, at) + value + pattern.substr(at + 2);
}

}  // namespace

std::optional<std::uint32_t> MervikProcess::PrepareOperation() {
  std::uint32_t result = 0;
  state_.product_installed = DetectInstalledDorad(true);
  installed_at_start_ = state_.product_installed;

  const int mode = state_.start_mode;
  if (!state_.product_installed && state_.operation != 2 && !IsClearMode(mode)) {
    log::Warning(kSite, "AV is not installed and mervik was called with forbidden commandline!");
    result = kCannotContinue;
  }
  if (result == 0 && IsBusinessEdition(state_.edition)) RemoveKestrinProduct();
  if (result == 0 && statistics_) {
    const std::wstring folder = IsSfxStartMode(mode) ? state_.container_folder : state_.mSymbols.ExpandPath(L"%SETUPPATH%");
    statistics_->SetServersDefPath(folder + L"\\servers.def");
  }
  if (result == 0 && state_.IsSfxStart()) {
    if (!pkg_engine_) CreatePkgEngine();
    result = LoadSfxDescriptions();
  }
  if (result != 0) return result;

  if (!Initialize(module_)) return kInitFailed;
  gui_ = GuiWizard::Acquire(module_, local_storage_.get());
  if (!gui_) return result;
  if (state_.HasGui()) {
    if (!gui_->StartGui()) {
      MessageBoxW(nullptr, L"HTMLayout.dll cannot be loaded to properly start GUI. Therefore process cannot continue.",
                  nullptr, MB_OK | MB_ICONERROR);
      GuiWizard::Release();
      gui_ = nullptr;
      // Nothing was done: the run must not report success.
      return kCannotContinue;
    }
    gui_started_ = true;
  }
  if (!state_.IsSfxStart()) return std::nullopt;

  if (IsClearMode(mode)) {
    result = ClearModeGate();
  } else {
    result = SecureBootGate();
    if (result == 0) result = LumicGate();
    if (result == 0) result = PendingRestartGate();
  }
  if (result == 0) result = DowngradeGate();
  if (result == 0) SetupUpdateFirst();
  if (result != 0) return result;
  return std::nullopt;
}

std::uint32_t MervikProcess::LoadSfxDescriptions() {
  const int mode = state_.start_mode;
  pkg_engine_->SetEngineState(PkgEngine::ModeSfxOnly, 1, state_.product_id.c_str());
  pkg_engine_->SetSfxDir(state_.container_folder.c_str());
  // The setup update modes load nothing here, so there are no builds to check either.
  if (mode == 10 || mode == 11) return 0;
  PartRequest request;
  request.programProduct = 1;
  request.vpsProduct = 1;
  request.partTypes = {L"setup", L"program", L"vps", L"Vusk2"};
  if (!IsClearMode(mode) && state_.IsOnlineInstaller()) {
    request.vpsProduct = 3;
    request.programProduct = state_.command_line.HasOption(L"force_online_installer_version") ? 2 : 3;
    if (!state_.product_installed && !state_.command_line.HasOption(L"no_delayed_installation")) {
      setup_state_.setup_ini.SetDelayedInstallation(true);
      pkg_engine_->SetDelayedInstallation(true);
    }
  }
  std::wstring reason;
  std::uint32_t result = LoadLatestDescriptions(request, !IsClearMode(mode), reason);
  if (result != 0) {
    if (!state_.IsSilentSfxStart()) ShowDescriptionFailure(result, reason);
    return result;
  }
  const auto build_of = [this](const wchar_t* part) -> std::uint32_t {
    const PartInfo* info = pkg_engine_->GetPart(part);
    return info ? PackedVersionBuild(info->latest.version) : 0;
  };
  if (build_of(L"setup") <= kLastBadBuild || build_of(L"program") <= kLastBadBuild) {
    if (!state_.IsSilentSfxStart()) {
      const std::wstring& name = branding::GetThisVavovoravName();
      const std::wstring text = name +
                                L" installer is corrupted, because internal setup or program version is lower or "
                                L"equal to " +
                                std::to_wstring(kLastBadBuild) + L" (RE must fix it in repo).";
      MessageBoxW(nullptr, text.c_str(), name.c_str(), MB_OK | MB_ICONERROR);
    }
    result = kCannotContinue;
  }
  return result;
}

std::uint32_t MervikProcess::LoadLatestDescriptions(const PartRequest& request, bool use_update_assistant,
                                                    std::wstring& reason) {
  return pkg_engine_->LoadLatestProdAndParts(request, use_update_assistant, reason);
}

void MervikProcess::ShowDescriptionFailure(std::uint32_t result, const std::wstring& reason) {
  Initialize(module_);
  GuiWizard* host = GuiWizard::Acquire(module_, local_storage_.get());
  if (!host) return;
  host->StartGui();
  if (state_.IsOnlineInstaller() && IsConnectionFailure(result)) {
    const std::wstring product = branding::GetProductDisplayName(GetEffectiveEdition(), true, state_.GetLanguageId());
    std::wstring caption, text;
    host->GetString(kOnlineFailureCaption, caption);
    host->GetString(kOnlineFailureText, text);
    host->MessageBox(Format(text, product).c_str(), Format(caption, product).c_str(), MB_OK | MB_ICONERROR, 0, nullptr);
  } else {
    const std::wstring& name = branding::GetThisVavovoravName();
    const std::wstring why = reason.empty() ? FormatErrorCode(static_cast<std::int32_t>(result)) : reason;
    std::wstring text = name +
                        L" installer is unable to continue because the installer is corrupted or is forbidden to "
                        L"run on this machine. For more information please see the Setup.log file.\r\n\r\nReason: " +
                        why;
    if (text.size() > kMaxCorruptedText) text.resize(kMaxCorruptedText);
    host->MessageBox(text.c_str(), name.c_str(), MB_OK | MB_ICONERROR, 0, nullptr);
  }
  host->StopGui();
  GuiWizard::Release();
}

}  // namespace plx::mervik
