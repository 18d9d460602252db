// The update task's scheduling parameters (see scheduling_params.h).
#include "remote/corvil/scheduling_params.h"

#include "base/log/front_end.h"
#include "platform/windows.h"

namespace plx::corvilsync {

namespace {

constexpr const char* k_source = "5C4ED01E";
constexpr std::int64_t k_far_placeholder = 2592000;  // 30 days: the run plans the real next update itself
constexpr std::int64_t k_soon = 60;

log::LogSite site(int line) { return log::LogSite("corvsync", k_source, line); }

// Touched only by the scheduler's thread.
bool g_postponement_logged = false;

}  // namespace

std::int64_t CurrentUnixTime() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return ticks / 10000000 - 11644473600LL;
}

ConfigUpdaterSchedulingParams::ConfigUpdaterSchedulingParams(ICorvilSyncerSettings& settings,
                                                             std::shared_ptr<NetworkConnectivity> connectivity)
    : settings_(&settings), connectivity_(std::move(connectivity)) {}

void ConfigUpdaterSchedulingParams::SetNextUpdate(std::int64_t time) {
  settings_->SetInt64(L"NextUpdate", time);
  next_update_.store(time);
}

threading::duration ConfigUpdaterSchedulingParams::get_wait_interval() {
  if (connectivity_->IsOnline()) {
    if (g_postponement_logged) {
      log::Info(site(__LINE__), "Update scheduled, internet connectivity restored");
      g_postponement_logged = false;
    }
    const std::int64_t wait = next_update_.load() - CurrentUnixTime();
    return threading::timeout_from_seconds(wait < 0 ? 0 : wait);
  }
  if (!g_postponement_logged) {
    log::Info(site(__LINE__), "Update postponed, no internet connectivity");
    g_postponement_logged = true;
  }
  return threading::infinite;
}

bool ConfigUpdaterSchedulingParams::prepare_next_run(bool run_started) {
  const std::int64_t now = CurrentUnixTime();
  if (run_started) {
    next_update_.store(now + k_far_placeholder);
  } else {
    const std::int64_t stored = settings_->GetInt64(L"NextUpdate", 0);
    next_update_.store(stored > now ? stored : now + k_soon);
  }
  const std::int64_t wait = next_update_.load() - now;
  if (wait != last_logged_wait_) {
    log::Info(site(__LINE__), "Wait interval {}", wait);
    last_logged_wait_ = wait;
  }
  return true;
}

}  // namespace plx::corvilsync
