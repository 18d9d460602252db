// Test peer: appends numbered lines to a log file through the log module.
//   log_writer <windows path of the log> <lines> <maximum size> <tag>
// Prints "done" when every line is written.
#include <cstdio>
#include <cwchar>
#include <string>

#include "base/log/logger.h"
#include "framework/strings/conversions.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  const long lines = std::wcstol(argv[2], nullptr, 10);
  const long long max_size = std::wcstoll(argv[3], nullptr, 10);
  const std::string tag = plx::strings::to_narrow_utf8(argv[4]);
  const std::shared_ptr<plx::log::ILogger> logger = plx::log::GetLogModule();
  if (!logger) return 3;
  logger->SetDebuggerLevel(9);
  logger->SetLogFile(argv[1], max_size, 2);
  if (logger->GetLogFileName().empty()) return 4;
  const plx::log::LogSite site("logtest", "AB12CD34", 1);
  for (long i = 0; i < lines; ++i) {
    char text[128];
    std::snprintf(text, sizeof text, "%s line %05ld %s", tag.c_str(), i, std::string(60, 'x').c_str());
    logger->Log(2, site, text);
  }
  std::printf("done\n");
  return 0;
}
