// The cost of a log call through the front-end (enabled and disabled level, written by the calling thread or
// queued for the writer thread) against a plain fprintf of the same line to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/log/front_end.h"
#include "base/log/logger.h"
#include "platform/machine/machine.h"
#include "platform/windows.h"

namespace {

namespace fs = std::filesystem;

const plx::log::LogSite site("bench", "0B0E0C0D", 42);

const fs::path& bench_root() {
  static const fs::path root = [] {
    const char* env = std::getenv("DORAD_MACHINE_ROOT");
    fs::path p = env ? env : fs::temp_directory_path() / "dorad-bench-machine";
    plx::platform::attach_machine(p);
    return p;
  }();
  return root;
}

// A fresh process logger writing to `name` (synchronously or through its writer thread).
std::shared_ptr<plx::log::ILogger> fresh_logger(const wchar_t* name, bool asynchronous) {
  bench_root();
  std::shared_ptr<plx::log::detail::ILogModule> module = plx::log::detail::AcquireLogModule();
  std::shared_ptr<plx::log::ILogger> logger = module->CreateLogger();
  logger->SetDebuggerLevel(9);
  logger->SetLogFile(name, std::int64_t{64} << 20, 2);
  if (asynchronous) logger->StartAsyncWriting();
  module->SetLogger(logger);
  return logger;
}

void log_call(benchmark::State& state, const wchar_t* name, bool asynchronous, int level) {
  const std::shared_ptr<plx::log::ILogger> logger = fresh_logger(name, asynchronous);
  if (logger->GetLogFileName().empty()) state.SkipWithError("no log file");
  int i = 0;
  for (auto _ : state) plx::log::WriteFormatted(level, site, "copied {} files to '{}'", ++i, "C:\\Program Files\\Dorad");
  plx::log::detail::AcquireLogModule()->SetLogger(plx::log::detail::AcquireLogModule()->CreateLogger());
}

// The same line as the logger writes, formatted and written by fprintf.
void reference_fprintf(benchmark::State& state) {
  const fs::path path = bench_root() / "reference.log";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    state.SkipWithError("cannot open the reference file");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    std::fprintf(file,
                 "[%04u-%02u-%02u %02u:%02u:%02u.%03u] [%-7s] [%-11s] [%5lu:%5lu] [%.6s:%4u] copied %d files to "
                 "'%s'\r\n",
                 now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, "info",
                 "bench", static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned long>(GetCurrentThreadId()), "0B0E0C0D", 42u, ++i, "C:\\Program Files\\Dorad");
  }
  std::fclose(file);
}

void log_enabled_sync_ours(benchmark::State& state) { log_call(state, L"C:\\Logs\\sync.log", false, 2); }
void log_enabled_async_ours(benchmark::State& state) { log_call(state, L"C:\\Logs\\async.log", true, 2); }
void log_disabled_ours(benchmark::State& state) { log_call(state, L"C:\\Logs\\disabled.log", false, 0); }

}  // namespace

BENCHMARK(log_enabled_sync_ours)->Name("log_enabled_sync/ours");
BENCHMARK(reference_fprintf)->Name("log_enabled_sync/reference");
BENCHMARK(log_enabled_async_ours)->Name("log_enabled_async/ours");
BENCHMARK(reference_fprintf)->Name("log_enabled_async/reference");
BENCHMARK(log_disabled_ours)->Name("log_disabled/ours");
BENCHMARK(reference_fprintf)->Name("log_disabled/reference");
