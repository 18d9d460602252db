// The run's services from their creation to their release, and the restart at the run's end (see
// MervikProcess::Init and MervikProcess::Shutdown).
#include <cstdlib>
#include <ctime>
#include <new>

#include "base/environment/os_version.h"
#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "net/download/dld_wrapper.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "settings/error_texts/error_texts.h"
#include "system/processes/security/privileges.h"
#include "telemetry/stats/mervik_stats.h"
#include "telemetry/installer/tolbin_json_reporter_ex.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "C81F5A27", __LINE__);
const log::LogSite kSystemSite("system", "C81F5A28", __LINE__);

constexpr std::uint32_t kInitFailed = 8;
constexpr DWORD kInstallationReason =
    SHTDN_REASON_FLAG_PLANNED | SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION;

void SeedRandom() {
  const std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr)) + GetTickCount();
  std::srand(GetCurrentProcessId() * now + GetCurrentThreadId());
}

}  // namespace

std::uint32_t MervikProcess::Init() {
  SeedRandom();
  progress_.reset(new (std::nothrow) ProgressCallback());
  if (progress_) {
    progress_->AddListener(this);
    // The hub does not report download progress yet: the wrapper runs without it.
    download_wrapper_.reset(new (std::nothrow) downloader::DldWrapper());
  }
  if (download_wrapper_) statistics_.reset(new (std::nothrow) MervikStats(download_wrapper_));
  if (statistics_) {
    pkg_engine_.reset(new (std::nothrow) PkgEngine(state_, static_cast<IPkgEngine*>(this), download_wrapper_));
  }
  if (!pkg_engine_) {
    Shutdown();
    return kInitFailed;
  }
  state_.condition_callback = this;
  state_.action_callback = this;
  if (environment::os_version::is_vista_or_later(0)) systools::EnablePrivilege(L"SeRelabelPrivilege", true);
  local_storage_.reset(new (std::nothrow) LocalStorage());
  if (local_storage_) local_storage_->notify = this;
  telemetry_ = std::make_shared<tolbin::tolbin_json_reporter_ex>(tolbin::GetTelemetryProductId(), local_storage_.get());
  return 0;
}

void MervikProcess::Shutdown() {
  const bool restart = state_.IsRebootNeeded() && local_storage_ && local_storage_->restart_allowed;
  // The reporter reads the storage: it goes first, once its posts are done.
  telemetry_.reset();
  local_storage_.reset();
  if (progress_) progress_->RemoveListener(this);
  progress_.reset();
  pkg_engine_.reset();
  primary_endpoint_.reset();
  rpc_transport_.reset();
  endpoints_.reset();
  if (restart) Reboot();
}

void MervikProcess::Reboot() {
  if (state_.IsSfxStart()) {
    // The self-extracting installer that started the run sees the marker and restarts itself.
    const std::wstring marker = state_.container_folder + L"\\Reboot.txt";
    const HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return;
  }
  log::Info(kSystemSite, "Reboot: Restarting windows...");
  if (!systools::EnablePrivilege(SE_SHUTDOWN_NAME, true)) {
    log::Error(kSystemSite, "Reboot: AdjustProcessPrivilege for SE_SHUTDOWN_NAME has failed.");
    return;
  }
  if (!InitiateSystemShutdownExW(nullptr, nullptr, 0, FALSE, TRUE, kInstallationReason)) {
    log::Error(kSystemSite, L"Reboot: InitiateSystemShutdownEx returned {}",
               FormatErrorCode(static_cast<std::int32_t>(GetLastError())));
  }
  systools::EnablePrivilege(SE_SHUTDOWN_NAME, false);
}

}  // namespace plx::mervik
