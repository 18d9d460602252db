// The run's log file: chosen by start mode, recorded in the registry and handed to the process logger.
#include <memory>
#include <string>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/log/logger.h"
#include "engine/process/mervik_process.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_logging.h"

namespace plx::mervik {

namespace {

constexpr std::uint32_t kUnlimitedHistory = 0xFFFFFFFF;
constexpr std::int64_t kMaxLogFileSize = 0x400000;

const wchar_t* LogFileName(int start_mode) {
  switch (start_mode) {
    case 2: case 3: case 8: case 9: case 10: case 11:
      return L"Setup.log";
    case 14: case 15:
      return L"Clear.log";
    default:
      return L"Update.log";
  }
}

}  // namespace

void MervikProcess::PrepareLogFiles() {
  const std::wstring folder = files::combine_path(PersistentDataFolder(), L"Logs");
  files::create_directories(folder);
  const std::wstring path = files::combine_path(folder, LogFileName(state_.GetStartMode()));
  SetValueImpl(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"SetupLog", path.c_str());
  const std::shared_ptr<log::ILogger> logger = log::GetLogModule();
  if (!logger) return;
  const int level = state_.debug ? log::level::debug : log::level::info;
  logger->SetHistory(level, kUnlimitedHistory);
  logger->SetLogFile(path.c_str(), kMaxLogFileSize, level);
  logger->SetFlushLevel(log::level::error);
}

}  // namespace plx::mervik
