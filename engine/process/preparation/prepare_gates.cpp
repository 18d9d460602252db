// The gates of a self-extracting start before the operation (see MervikProcess::PrepareOperation).
#include "engine/process/preparation/prepare_gates.h"

#include "base/log/front_end.h"
#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/process/mervik_process.h"
#include "offers/local_storage.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "services/compat/comp_checker.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "C6A0E95D", __LINE__);

constexpr std::uint32_t kCannotContinue = 0xA003;
constexpr std::uint32_t kUnknownVersion = 0xFFFFFFFF;
constexpr std::uint32_t kGateCaption = 10027;
constexpr std::uint32_t kClearAsk = 10089, kClearRestart = 10090, kClearFailed = 10091;
constexpr std::uint32_t kPendingRestart = 10082;
constexpr std::uint32_t kDowngrade = 10047;
constexpr std::uint32_t kLumicInstalled = 10119;
constexpr std::uint32_t kSecureBoot = 10120;
constexpr std::uint32_t kSetupUpdateCaption = 10012, kSetupUpdateAsk = 10075;
constexpr DWORD kRetryPause = 300;
constexpr int kSafeModeMetric = 67;


const char kSecureBootRefusal[] = "Internal build cannot be installed on SecureBoot system for security reason!";
const char kLumicRefusal[] = "AV Mervik cannot be installed over the Lumic AV product.";

bool IsInstallMode(int mode) { return mode == 2 || mode == 3 || mode == 8 || mode == 9; }

std::wstring StringOf(GuiWizard& gui, std::uint32_t id) {
  std::wstring text;
  gui.GetString(id, text);
  return text;
}

// Asks until the answer is not retry, pausing between the questions.
int AskUntilNotRetry(GuiWizard& gui, const std::wstring& caption, const std::wstring& text, unsigned type) {
  for (;;) {
    const int answer = gui.MessageBox(text.c_str(), caption.c_str(), type, 0, nullptr);
    if (answer != kGuiRetry) return answer;
    Sleep(kRetryPause);
  }
}

}  // namespace

bool IsReleaseChannel(const std::wstring& channel) {
  for (const wchar_t* release : {L"ixbs", L"ixbs-beta", L"xal", L"betaxal", L"ixus9x", L"beta9x",
                                 L"DoradZasp-stable", L"XalZasp-stable"}) {
    if (channel == release) return true;
  }
  return false;
}

bool IsSecureBootEnabled() {
  DWORD value = 0;
  DWORD size = sizeof value;
  return RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State",
                      L"UEFISecureBootEnabled", RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS &&
         value == 1;
}

std::uint32_t MervikProcess::ClearModeGate() {
  std::uint32_t result = 0;
  bool restart_prepared = false;
  const bool safe_mode = GetSystemMetrics(kSafeModeMetric) != 0;
  if (state_.start_mode == 14 && !safe_mode && gui_) {
    const std::wstring caption = branding::GetThisVavovoravName() + L" Clear";
    const int answer =
        gui_->MessageBox(StringOf(*gui_, kClearAsk).c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION, 0, nullptr);
    if (answer == kGuiYes) {
      // Without its boot entry the registration is removed again and the removal goes on in this boot.
      if (RunOnceClearAdd() && BootEntryClearCreate()) {
        result = kCannotContinue;
        restart_prepared = true;
        if (gui_->MessageBox(StringOf(*gui_, kClearRestart).c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION, 0,
                             nullptr) == kGuiYes) {
          RequestRestart();
        }
      } else {
        gui_->MessageBox(StringOf(*gui_, kClearFailed).c_str(), caption.c_str(), MB_OK | MB_ICONERROR, 0, nullptr);
      }
    } else if (answer == kGuiCancel) {
      result = kCannotContinue;
    }
  } else if (state_.start_mode == 15) {
    if (!safe_mode && state_.command_line.HasOption(L"safemode")) {
      result = kCannotContinue;
      restart_prepared = true;
      // Without its boot entry nothing starts the tool again in Safe Mode, and without the registration the
      // Safe Mode boot would run nothing: the entry goes again.
      if (BootEntryClearCreate() && !RunOnceClearAdd()) restart_prepared = false;
    }
    if (state_.command_line.HasOption(L"reboot")) RequestRestart();
  }
  if (!restart_prepared) {
    BootEntryClearDelete();
    RunOnceClearRemove();
  }
  return result;
}

void MervikProcess::RequestRestart() {
  state_.SetRebootNeeded();
  if (local_storage_) local_storage_->restart_allowed = true;
}

std::uint32_t MervikProcess::SecureBootGate() {
  const std::wstring channel = local_storage_ ? local_storage_->update_channel : std::wstring();
  if (state_.command_line.HasOption(L"skip_secure_boot_check") || IsReleaseChannel(channel) ||
      !IsInstallMode(state_.start_mode) || !IsSecureBootEnabled()) {
    return 0;
  }
  if (!state_.IsSilentSfxStart() && gui_) {
    const int answer = AskUntilNotRetry(*gui_, StringOf(*gui_, kGateCaption), StringOf(*gui_, kSecureBoot),
                                        MB_ABORTRETRYIGNORE);
    if (answer == kGuiIgnore) {
      log::Warning(kSite, "Internal build will be installed on SucureBoot system. Crossing fingers.");
      return 0;
    }
  }
  log::Error(kSite, kSecureBootRefusal);
  return kCannotContinue;
}

std::uint32_t MervikProcess::LumicGate() {
  if (!IsInstallMode(state_.start_mode)) return 0;
  const std::wstring link = LumicFallbackLink();
  if (HandOffToLumicInstaller(link)) return kCannotContinue;
  if (!state_.lumic_enabled || state_.command_line.HasOption(L"ignore_lumic")) return 0;
  if (!state_.IsSilentSfxStart() && gui_) {
    const std::wstring text = StringOf(*gui_, kLumicInstalled);
    const std::wstring anchor = L"<span .hyper #link_1>" + link + L"</span>";
    const auto at = text.find(L"%s");
    const std::wstring shown = at == std::wstring::npos ? text : text.substr(0, at) + anchor + text.substr(at + 2);
    const unsigned type = state_.command_line.HasOption(L"debug") ? MB_ABORTRETRYIGNORE : MB_OK;
    if (AskUntilNotRetry(*gui_, StringOf(*gui_, kGateCaption), shown, type) == kGuiIgnore) {
      log::Warning(kSite, "Lumic AV detected but is being overinstalled by Mervik.");
      return 0;
    }
  }
  log::Notice(kSite, kLumicRefusal);
  return kCannotContinue;
}

std::uint32_t MervikProcess::PendingRestartGate() {
  if (!state_.IsRebootNeeded() || state_.product_installed) return 0;
  if (!state_.IsSilentSfxStart() && gui_) {
    if (CompChecker* checker = local_storage_ ? local_storage_->compatibility_checker.get() : nullptr) {
      checker->Start(CompChecker::kPreIntro);
      checker->Wait();
    }
    gui_->MessageBoxById(kPendingRestart, kGateCaption, MB_OK | MB_ICONERROR, 0, 0);
  }
  return kCannotContinue;
}

std::uint32_t MervikProcess::DowngradeGate() {
  const PartInfo* program = pkg_engine_ ? pkg_engine_->GetPart(L"program") : nullptr;
  if (!program || program->loaded_installed_version == kUnknownVersion) return 0;
  int& mode = state_.start_mode;
  if (mode != 2 && mode != 3 && mode != 8 && mode != 9) return 0;
  const bool downgrade = program->loaded_installed_version > program->latest.version &&
                         setup_state_.setup_ini.ProductId() == state_.product_id;
  if (downgrade) {
    if ((mode == 2 || mode == 8) && gui_) gui_->MessageBoxById(kDowngrade, kGateCaption, MB_OK | MB_ICONWARNING, 0, 0);
    return kCannotContinue;
  }
  if (mode == 8) mode = 2;
  if (mode == 9) mode = 3;
  return 0;
}

void MervikProcess::SetupUpdateFirst() {
  int& mode = state_.start_mode;
  if (mode == 8) {
    const bool update = gui_ && gui_->MessageBoxById(kSetupUpdateAsk, kSetupUpdateCaption, MB_YESNO | MB_ICONWARNING,
                                                     0, 0) == kGuiYes;
    if (!update) mode = 2;
  } else if (mode == 9) {
    mode = 3;
  }
}

}  // namespace plx::mervik
