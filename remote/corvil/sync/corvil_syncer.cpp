// The remote-configuration syncer (see corvil_syncer.h).
#include "remote/corvil/sync/corvil_syncer.h"

#include "base/encoding/base64.h"
#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "framework/strings/conversions.h"
#include "packages/setup_state/engine_launch.h"
#include "platform/windows.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "products/identity/this_product.h"
#include "products/lumic/product_records.h"
#include "remote/corvil/schedule_requests.h"
#include "remote/corvil/sync/json_requests.h"
#include "remote/corvil/update_schedule.h"
#include "routing/client/client.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/scheduling/repetitive_task.h"
#include "tasks/processor/tasks_module.h"

namespace plx::corvilsync {

namespace {

constexpr const char* k_source = "5C4ED102";
constexpr const wchar_t* k_server_path = L"pxdef://servers/servers/CorvilUrl";
constexpr const wchar_t* k_enabled_path = L"pxcfg://settings/Corvil/Enabled";
constexpr std::size_t k_signature_size = 144;

std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring DefaultServiceHost() {
  std::wstring host;
  settings::AcquireSettingsModule()->GetPropertyOrDefaultString(kDefaultServiceHostPath, &host);
  return host;
}

std::shared_ptr<const net::ProxySettings> ToNetProxySettings(const http::ProxySettings& proxy) {
  if (proxy.Port > 0xFFFF) {
    throw exceptions::error(ERROR_ARITHMETIC_OVERFLOW, "The proxy port does not fit in 16 bits.");
  }
  auto settings = std::make_shared<net::ProxySettings>();
  settings->Authorization = proxy.Authorization;
  settings->ProxyType = proxy.ProxyType;
  settings->Port = static_cast<std::int32_t>(proxy.Port);
  settings->ProxyName = strings::to_wide_utf8(proxy.ProxyName);
  settings->UserName = strings::to_wide_utf8(proxy.UserName);
  settings->UserPass = strings::to_wide_utf8(proxy.UserPass);
  settings->ConfigUrl = proxy.ConfigUrl;
  settings->Fallback = proxy.Fallback;
  settings->AutomaticEnabled = proxy.AutomaticEnabled;
  return settings;
}

CorvilSyncer::CorvilSyncer(bool isMain, std::shared_ptr<NetworkConnectivity> connectivity,
                           std::shared_ptr<log::ILogger> logger)
    : logging_base("corvsync", std::move(logger)),
      isMain_(isMain),
      connectivity_(std::move(connectivity)),
      schedulingParams_(std::make_shared<ConfigUpdaterSchedulingParams>(settings_, connectivity_)) {
  if (!isMain_) return;
  const std::lock_guard<std::mutex> guard(registrationsLock_);
  registrations_.push_back(RegisterJsonRequestHandler(
      "app.corvil.GetUpdateStatus",
      [this](const Json::Value&) { return UpdateStatusAnswer(IsUpdatedSinceInit(), settings_); },
      "remote configuration syncer"));
  registrations_.push_back(RegisterJsonRequestHandler(
      "app.corvil.Update",
      [this](const Json::Value& input) {
        const UpdateRequest request = ReadUpdateRequest(input);
        Json::Value answer(Json::objectValue);
        answer["result"] = UpdateNow(request.fromMervik, request.asyncOnly);
        return answer;
      },
      "remote configuration syncer"));
}

log::LogSite CorvilSyncer::site(int line) const { return log_site(k_source, line); }

CorvilSyncer::~CorvilSyncer() {
  StopSyncer();
  const std::lock_guard<std::mutex> guard(registrationsLock_);
  registrations_.clear();
}

void CorvilSyncer::InitCommon(const std::wstring& server, const std::wstring& targetPath, UpdateDoneCallback done,
                              void* context) {
  {
    const std::lock_guard<std::mutex> guard(serverLock_);
    server_ = server;
  }
  targetPath_ = targetPath;
  targetName_ = FileNameOf(targetPath);
  context_ = context;
  doneCallback_ = done;
  settings_.SetConfigFile(targetPath_);
  schedulingParams_->prepare_next_run(false);
}

void CorvilSyncer::Init(const std::wstring& server, const std::wstring& targetPath, std::int32_t encoding,
                        UpdateDoneCallback done, UrlParamsCallback callback, const http::ProxySettings* proxy,
                        void* context) {
  mervikMode_ = false;
  proxySettings_ = proxy ? ToNetProxySettings(*proxy) : nullptr;
  encoding_ = encoding;
  urlParamsCallback_ = callback;
  InitCommon(server, targetPath, done, context);
}

void CorvilSyncer::Init(const std::wstring& server, const std::wstring& targetPath, std::int32_t encoding,
                        UpdateDoneCallback done, GpbCallback callback, const http::ProxySettings* proxy,
                        void* context) {
  mervikMode_ = false;
  proxySettings_ = proxy ? ToNetProxySettings(*proxy) : nullptr;
  encoding_ = encoding;
  gpbCallback_ = callback;
  InitCommon(server, targetPath, done, context);
}

void CorvilSyncer::InitForMervik(const std::wstring& server, const std::wstring& targetPath, UpdateDoneCallback done,
                                 void* context) {
  mervikMode_ = true;
  InitCommon(server, targetPath, done, context);
}

void CorvilSyncer::StartSyncer() {
  // A second start replaces the running task rather than leaving two.
  StopSyncer();
  if (settings_.GetInt32(L"PostponeInterval", 0) >= 86400) {
    ResetPostponeInterval(settings_);
    SetNextUpdate(CurrentUnixTime() + 60);
  }
  if (IsFile(targetPath_) && root::DSA_FileVerify(targetPath_.c_str(), 0x12, nullptr)) {
    write_log(log::level::info, site(__LINE__), L"Configuration file '{}' is ok", targetPath_);
  } else {
    if (!IsFile(targetPath_)) {
      write_log(log::level::warning, site(__LINE__), L"Configuration file '{}' is missing", targetPath_);
    } else if (stripSignature_ == 0) {
      write_log(log::level::warning, site(__LINE__), L"Existing configuration file '{}' has wrong signature",
                targetPath_);
    }
    SetNextUpdate(CurrentUnixTime() + 60);
  }
  const threading::duration wait = schedulingParams_->get_wait_interval();
  write_log(log::level::info, site(__LINE__), "Initial wait interval {}",
            wait == threading::infinite ? -1 : static_cast<long long>(threading::duration_to_seconds(wait)));
  auto task = std::make_shared<tasklib::task<bool>>(
      tasklib::schedule_repetitive(*tasklib::GetTaskScheduler(), tasklib::GetTaskProcessor(), schedulingParams_,
                                   "CorvilSyncer - " + strings::to_narrow_utf8(targetName_), [this] {
                                     RunScheduledUpdate();
                                     return true;
                                   }));
  {
    const std::lock_guard<std::mutex> guard(taskLock_);
    task_ = std::move(task);
  }
  write_log(log::level::info, site(__LINE__), "Scheduler task started");
}

void CorvilSyncer::StopSyncer() {
  std::shared_ptr<tasklib::task<bool>> task;
  {
    const std::lock_guard<std::mutex> guard(taskLock_);
    task = std::move(task_);
  }
  if (!task) return;
  task->cancel();
  task->wait_for(threading::infinite);
  write_log(log::level::info, site(__LINE__), "Scheduler task ended");
  // Under the update lock: a run in flight ends with the callbacks it started with.
  const std::lock_guard<std::recursive_mutex> guard(updateLock_);
  gpbCallback_ = nullptr;
  urlParamsCallback_ = nullptr;
  doneCallback_ = nullptr;
  context_ = nullptr;
}

bool CorvilSyncer::ShouldUpdateConfig() { return corvilsync::ShouldUpdateConfig(settings_); }

std::int32_t CorvilSyncer::GetConfigVersion() { return settings_.GetInt32(L"ConfigVersion", 0); }

bool CorvilSyncer::ReadServerSettings(bool lumic_aware) {
  if (!isMain_) return true;
  std::wstring server = L"none";
  if (lumic_aware && branding::GetThisProduct().lumic_enabled) {
    server = lumic::get_product_config_def_url(branding::GetThisProduct().product_id);
  } else {
    settings::AcquireSettingsModule()->GetPropertyOrDefaultString(k_server_path, &server);
  }
  bool enabled = true;
  settings::AcquireSettingsModule()->GetPropertyOrDefaultBool(k_enabled_path, &enabled);
  const std::lock_guard<std::mutex> guard(serverLock_);
  server_ = server;
  return enabled;
}

bool CorvilSyncer::UpdateNow(bool, bool asyncOnly) {
  if (asyncOnly) {
    SetNextUpdate(CurrentUnixTime());
    return true;
  }
  if (!connectivity_->IsOnline()) return false;
  const bool enabled = ReadServerSettings(true);
  std::wstring server;
  {
    const std::lock_guard<std::mutex> guard(serverLock_);
    server = server_;
  }
  if (server.empty() || server == L"none" || !enabled) {
    write_log(log::level::info, site(__LINE__), "Update disabled");
    return true;
  }
  if (mervikMode_) return UpdateConfigByMervik();
  std::int32_t ttl = 86400;
  std::int32_t spread = 43200;
  const bool result = UpdateConfig(ttl, spread);
  ScheduleNextUpdate(settings_, *schedulingParams_, result, ttl, spread);
  return result;
}

void CorvilSyncer::RunScheduledUpdate() {
  tasklib::this_task::throw_if_cancelled();
  if (!connectivity_->IsOnline()) return;
  const bool enabled = ReadServerSettings(false);
  std::wstring server;
  {
    const std::lock_guard<std::mutex> guard(serverLock_);
    server = server_;
  }
  std::int32_t ttl = 86400;
  std::int32_t spread = 43200;
  bool result = false;
  if (server != L"none" && enabled) {
    write_log(log::level::info, site(__LINE__), "Updating config...");
    if (mervikMode_) {
      result = UpdateConfigByMervik();
    } else {
      result = UpdateConfig(ttl, spread);
    }
  } else {
    write_log(log::level::info, site(__LINE__), "Update disabled");
    ttl = PostponeUpdate(settings_);
    spread = ttl / 8;
  }
  if (!mervikMode_) ScheduleNextUpdate(settings_, *schedulingParams_, result, ttl, spread);
}

bool CorvilSyncer::WriteTemporary(const std::wstring& temporary, std::vector<std::uint8_t>& body) {
  // A ".new" left by an earlier run must never stand in for this answer.
  if (!DeleteFileW(temporary.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    write_log(log::level::error, site(__LINE__), L"Unable to delete old temp file {}", temporary);
    return false;
  }
  const std::int32_t encoding = encoding_;
  try {
    if (encoding == 0) {
      files::set_file_content(temporary, body.data(), body.size(), files::content_create_always);
    } else if (encoding == 1) {
      const std::string text = strings::Base64Encode(body.data(), body.data() + body.size());
      files::set_file_content_with_lock(temporary, text.data(), text.size(), true);
    } else {
      write_log(log::level::error, site(__LINE__), "Unsupported encoding method {}", encoding);
      return false;
    }
  } catch (const exceptions::error& e) {
    write_log(log::level::error, site(__LINE__), e, L"Unable to write temp file {}", temporary);
    return false;
  }
  return true;
}

bool CorvilSyncer::UpdateConfig(std::int32_t& ttl, std::int32_t& spread) {
  const std::lock_guard<std::recursive_mutex> guard(updateLock_);
  DownloadOutputs outputs;
  outputs.ttl = settings_.GetInt32(L"TTL", 86400);
  outputs.spread = settings_.GetInt32(L"TTLSpread", 43200);
  com::dorad::ipm::ClientParameters message;
  std::string params;
  void* const context = context_;
  if (const GpbCallback gpb = gpbCallback_) {
    if (const std::int32_t status = gpb(context, message); status != 0) {
      write_log(log::level::error, site(__LINE__), "GPB callback failed (0x{:X})", static_cast<std::uint32_t>(status));
      return false;
    }
  } else if (const UrlParamsCallback url = urlParamsCallback_) {
    if (const std::int32_t status = url(context, params); status != 0) {
      write_log(log::level::error, site(__LINE__), "url params callback failed (0x{:X})",
                static_cast<std::uint32_t>(status));
      return false;
    }
    if (!params.empty() && params.front() == '?') params.erase(0, 1);
  }
  tasklib::this_task::throw_if_cancelled();

  std::wstring server;
  {
    const std::lock_guard<std::mutex> server_guard(serverLock_);
    server = server_;
  }
  const TransportTarget target{targetPath_, targetName_, proxySettings_};
  DownloadResult result = DownloadResult::Failed;
  if (!server.empty()) result = DownloadConfig(target, server, message, params, outputs);
  if (result == DownloadResult::Failed && isMain_) {
    tasklib::this_task::throw_if_cancelled();
    const std::wstring fallback = DefaultServiceHost();
    if (!fallback.empty() && fallback != server) result = DownloadConfig(target, fallback, message, params, outputs);
  }
  if (result == DownloadResult::Failed) {
    outputs.ttl = PostponeUpdate(settings_);
    outputs.spread = outputs.ttl / 8;
  }
  bool updated = false;
  if (result == DownloadResult::Downloaded) {
    const std::wstring temporary = targetPath_ + L".new";
    if (!root::DSA_MemoryVerify(outputs.body.data(), static_cast<DWORD>(outputs.body.size()), 0x12)) {
      write_log(log::level::warning, site(__LINE__), "DSA file signature verification failed");
    } else {
      std::vector<std::uint8_t>& body = outputs.body;
      if (stripSignature_ != 0) body.resize(body.size() > k_signature_size ? body.size() - k_signature_size : 0);
      if (!WriteTemporary(temporary, body)) {
        ttl = outputs.ttl;
        spread = outputs.spread;
        return false;
      }
      if (!files::move_file(temporary, targetPath_, true, 5)) {
        write_log(log::level::error, site(__LINE__), L"Unable to move temp file to target file {}", targetPath_);
        return false;
      }
      write_log(log::level::info, site(__LINE__), L"Config file {} successfully updated to version {}", targetPath_,
                outputs.version);
      updatedSinceInit_ = true;
      settings_.SetString(L"ConfigVersion", outputs.version);
      settings_.SetString(L"ConfigId", outputs.configId);
      settings_.SetString(L"ConfigName", outputs.configName);
      settings_.SetString(L"ABTests", outputs.abTests);
      tasklib::this_task::sleep_for(threading::timeout_from_seconds(2));
      if (const UpdateDoneCallback done = doneCallback_) done(context_);
      PublishDone(outputs.version);
      ResetPostponeInterval(settings_);
      updated = true;
    }
  }
  ttl = outputs.ttl;
  spread = outputs.spread;
  return updated;
}

bool CorvilSyncer::UpdateConfigByMervik() {
  const std::lock_guard<std::recursive_mutex> guard(updateLock_);
  DWORD status = 0;
  const bool ran = mervik::StartConfigDefUpdate(&status);
  const std::int32_t code = ran ? static_cast<std::int32_t>(status) : -1;
  if (code != 0) {
    write_log(log::level::warning, site(__LINE__), "Error in updating config file by Mervik, error code {} (0x{:X})",
              code, static_cast<std::uint32_t>(code));
    return false;
  }
  write_log(log::level::info, site(__LINE__), "Update of config file by Mervik succeeded.");
  updatedSinceInit_ = true;
  if (isMain_) {
    tasklib::this_task::sleep_for(threading::timeout_from_seconds(2));
    if (const UpdateDoneCallback done = doneCallback_) done(context_);
    PublishDone(settings_.GetString(L"ConfigVersion", L""));
  }
  return true;
}

void CorvilSyncer::PublishDone(const std::wstring& version) {
  if (!isMain_) return;
  event_routing::routing_parameters parameters;
  parameters["target_session"] = {-3, {}};
  if (event_routing::data_ptr data = MakeWideStringData(version)) {
    event_routing::Broadcast("app.corvil.Update.Done", data, parameters);
  }
}

}  // namespace plx::corvilsync
