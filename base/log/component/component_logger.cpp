#include "base/log/component/component_logger.h"

#include <cstring>

namespace plx::log {

Component::Component(const char* text) noexcept {
  if (text) std::strncpy(tag, text, sizeof(tag) - 1);
}

}  // namespace plx::log

namespace plx::module_logger {

namespace {

const settings::PropertyPath& debug_logging_path() {
  static const settings::PropertyPath path(L"pxcfg://settings/Common/DebugLogging");
  return path;
}

const settings::PropertyPath& log_max_size_path() {
  static const settings::PropertyPath path(L"pxcfg://settings/Common/LogMaxSize");
  return path;
}

}  // namespace

logger::logger(const log::Component& component, settings::ISettings* settings)
    : component_(component), settings_(settings) {
  if (!settings_) {
    module_ = settings::AcquireSettingsModule();
    settings_ = module_.get();
  }
  const auto changed = [this](auto&&...) { apply_settings(); };
  debug_logging_ = settings_->RegisterPropertyChanged(debug_logging_path(), changed);
  log_max_size_ = settings_->RegisterPropertyChanged(log_max_size_path(), changed);
}

logger::~logger() {
  // Releasing the connections waits for a callback still running.
  debug_logging_.reset();
  log_max_size_.reset();
}

std::shared_ptr<log::ILogger> logger::get_logger() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (own_logger_) return own_logger_;
  return log::GetLogModule();
}

log::MessageStream logger::stream(int level) {
  std::shared_ptr<log::ILogger> target = get_logger();
  const log::LogSite site(component_.tag, "C0A1B102", 1);
  if (!target) return log::MessageStream(nullptr, level, site);
  return target->CreateStream(level, site);
}

void logger::set_log_file(const std::wstring& path) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (&path != &log_file_name_) log_file_name_ = path;
  }
  apply_settings();
}

void logger::apply_settings() {
  bool debug_logging = false;
  std::int32_t max_size = 4096;
  settings_->GetPropertyOrDefaultBool(debug_logging_path(), &debug_logging);
  settings_->GetPropertyOrDefaultInt32(log_max_size_path(), &max_size);
  const std::int64_t max_bytes = static_cast<std::int64_t>(static_cast<std::uint32_t>(max_size)) * 1024;
  const std::lock_guard<std::mutex> guard(lock_);
  if (log_file_name_.empty()) {
    own_logger_.reset();
    return;
  }
  if (!own_logger_) {
    std::shared_ptr<log::detail::ILogModule> module;
    if (log::detail::AcquireLogModule) module = log::detail::AcquireLogModule();
    if (!module) return;
    own_logger_ = module->CreateLogger();
  }
  own_logger_->SetLogFile(log_file_name_.c_str(), max_bytes, debug_logging ? log::level::debug : log::level::info);
}

}  // namespace plx::module_logger
