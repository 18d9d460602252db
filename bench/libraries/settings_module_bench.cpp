// 10,000 reads of one property through the settings module: cached (a server-mode module, whose cache
// answers after the first read) against a lookup in a std::unordered_map, and uncached (a local-only
// module, which keeps no cache and reads its INI store each time) against the INI library's one-value read.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "base/files/operations/file_content.h"
#include "base/ini/ini_values.h"
#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "framework/settings/src/property/settings_module.h"
#include "platform/windows.h"

namespace {

const int k_reads = plx::bench::sized(10000, 100);
const std::wstring k_folder = L"C:\\ProgramData\\SettingsModuleBench";
const std::wstring k_file = k_folder + L"\\settings.ini";

std::unique_ptr<plx::settings::SettingsModule> make_module(std::uint32_t mode) {
  plx::bench::attach_machine();
  CreateDirectoryW(k_folder.c_str(), nullptr);
  std::string text = "[Common]\r\n";
  for (int i = 0; i < 50; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\r\n";
  text += "[Update]\r\nInterval=3600\r\n";
  plx::files::set_file_content(k_file, text.data(), text.size(), plx::files::content_create_always);
  plx::settings::Config config;
  config.dataFolder = k_folder;
  config.definitionsFolder = k_folder;
  config.mode = mode;
  config.rpcMarshalingIntoService = false;
  return std::make_unique<plx::settings::SettingsModule>(config);
}

const plx::settings::PropertyPath& path() {
  static const plx::settings::PropertyPath p(L"pxcfg://settings/Update/Interval");
  return p;
}

// Reads through a module of the mode; the first read fills the cache where the mode keeps one.
void module_reads(benchmark::State& state, std::uint32_t mode) {
  const auto module = make_module(mode);
  std::int32_t value = 0;
  if (module->GetPropertyOrDefaultInt32(path(), &value) != 0 || value != 3600) state.SkipWithError("no value");
  for (auto _ : state) {
    for (int i = 0; i < k_reads; ++i) {
      module->GetPropertyOrDefaultInt32(path(), &value);
      benchmark::DoNotOptimize(value);
    }
  }
}

void BM_CachedRead_ours(benchmark::State& state) { module_reads(state, plx::settings::Local | plx::settings::Server); }
BENCHMARK(BM_CachedRead_ours)->Name("settings_module_cached_read/ours");

void BM_MapRead_reference(benchmark::State& state) {
  std::unordered_map<std::wstring, std::int32_t> map;
  for (int i = 0; i < 50; ++i) map.emplace(L"pxcfg://settings/Common/Key" + std::to_wstring(i), i * 7);
  map.emplace(path().Text(), 3600);
  for (auto _ : state) {
    for (int i = 0; i < k_reads; ++i) benchmark::DoNotOptimize(map.find(path().Text())->second);
  }
}
BENCHMARK(BM_MapRead_reference)->Name("settings_module_cached_read/reference");

void BM_UncachedRead_ours(benchmark::State& state) { module_reads(state, plx::settings::Local); }
BENCHMARK(BM_UncachedRead_ours)->Name("settings_module_uncached_read/ours");

void BM_IniRead_reference(benchmark::State& state) {
  make_module(plx::settings::Local);
  for (auto _ : state) {
    for (int i = 0; i < k_reads; ++i) {
      benchmark::DoNotOptimize(plx::ini::read_string(k_file, L"Update", L"Interval", L""));
    }
  }
}
BENCHMARK(BM_IniRead_reference)->Name("settings_module_uncached_read/reference");

}  // namespace
