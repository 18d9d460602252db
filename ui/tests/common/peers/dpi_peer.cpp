// Test peer: the system DPI of a fresh process (it is resolved once per process), asked twice.
//   dpi_peer
// Prints "dpi <first> <second>", then one line "log <level> <component> <message>" per log entry.
#include <cstdio>

#include "base/log/logger.h"
#include "ui/common/window_utils.h"

int wmain(int, wchar_t**) {
  const std::shared_ptr<plx::log::ILogger> logger = plx::log::GetLogModule();
  if (!logger) return 3;
  logger->SetHistory(plx::log::level::debug, 100);
  const UINT first = plx::common_ui::WindowUtils::GetSystemDpi();
  const UINT second = plx::common_ui::WindowUtils::GetSystemDpi();
  std::printf("dpi %u %u\n", first, second);
  for (const plx::log::HistoryRecord& record : logger->GetHistory())
    std::printf("log %.*s %s %s\n", static_cast<int>(record.level_name.size()), record.level_name.data(),
                record.component.c_str(), record.message.c_str());
  return 0;
}
