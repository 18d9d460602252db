// 10,000 reads of one property through a stack of three stores (memory, the INI store that holds it, memory),
// against the same reads straight from the INI library: once reading the file each time, as its one-value
// reads do, and once from a document it has already loaded.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/files/operations/file_content.h"
#include "base/ini/ini_file.h"
#include "base/ini/ini_values.h"
#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "settings/accessors/aggregating_accessor.h"
#include "settings/accessors/map_accessor.h"
#include "settings/ini_store/ini_accessor.h"

namespace {

const int k_reads = plx::bench::sized(10000, 100);
const std::wstring k_path = L"C:\\ProgramData\\SettingsBench\\settings.ini";

void write_file() {
  plx::bench::attach_machine();
  std::string text = "[Common]\r\n";
  for (int i = 0; i < 50; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\r\n";
  text += "[Update]\r\nServer=update.example\r\nInterval=3600\r\n";
  plx::files::set_file_content(k_path, text.data(), text.size(), plx::files::content_create_always);
}

void BM_AggregateRead_ours(benchmark::State& state) {
  write_file();
  auto stack = std::make_shared<plx::settings_accessor::aggregating_accessor>();
  stack->AddAccessor(std::make_shared<plx::settings_accessor::MapAccessor>());
  stack->AddAccessor(std::make_shared<plx::settings_accessor::IniAccessor>(3, k_path));
  stack->AddAccessor(std::make_shared<plx::settings_accessor::MapAccessor>());
  stack->SetChangeCallback([](auto, auto, auto, const auto&) {});
  if (!stack->Read(L"Update", L"Interval")) state.SkipWithError("no value");
  for (auto _ : state) {
    for (int i = 0; i < k_reads; ++i) benchmark::DoNotOptimize(stack->Read(L"Update", L"Interval"));
  }
}
BENCHMARK(BM_AggregateRead_ours)->Name("settings_aggregate_read/ours");
BENCHMARK(BM_AggregateRead_ours)->Name("settings_aggregate_read_loaded/ours");

void BM_IniFileRead_reference(benchmark::State& state) {
  write_file();
  for (auto _ : state) {
    for (int i = 0; i < k_reads; ++i) {
      benchmark::DoNotOptimize(plx::ini::read_string(k_path, L"Update", L"Interval", L""));
    }
  }
}
BENCHMARK(BM_IniFileRead_reference)->Name("settings_aggregate_read/reference");

void BM_IniLoadedRead_reference(benchmark::State& state) {
  write_file();
  plx::ini::ini_file document;
  if (!document.load(k_path)) state.SkipWithError("no file");
  for (auto _ : state) {
    for (int i = 0; i < k_reads; ++i) {
      benchmark::DoNotOptimize(document.find_section(L"Update").get_string(L"Interval", L""));
    }
  }
}
BENCHMARK(BM_IniLoadedRead_reference)->Name("settings_aggregate_read_loaded/reference");

}  // namespace
