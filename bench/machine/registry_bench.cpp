// Value reads through the registry library's key objects against the same reads through plain
// RegQueryValueExW on the same opened key: 10,000 reads per iteration over 100 DWORD and 100 string values.
// The library adds objects around the call, not round trips to the store.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "system/registry/key.h"

namespace {

// Counts both kinds together: the loops advance by two and do one DWORD and one string read per
// pass.
const int reads = plx::bench::sized(10000, 1000);
constexpr int values = 100;

// Holds one open key and the value names. The names are built here once, so the timed loops do no
// string formatting for them.
struct fixture {
  HKEY key = nullptr;
  std::vector<std::wstring> dword_names;
  std::vector<std::wstring> string_names;

  fixture() {
    // Must come before the first registry call below.
    plx::bench::attach_machine();
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Bench\\Registry", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    for (int i = 0; i < values; ++i) {
      dword_names.push_back(L"d" + std::to_wstring(i));
      string_names.push_back(L"s" + std::to_wstring(i));
      const DWORD number = static_cast<DWORD>(i);
      RegSetValueExW(key, dword_names.back().c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
      const std::wstring text = L"C:\\Program Files\\Dorad\\value " + std::to_wstring(i);
      // The length is in bytes and includes the terminating null. For i = 7 the text has 30
      // characters, so 31 * sizeof(wchar_t) bytes are stored.
      RegSetValueExW(key, string_names.back().c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
  }
};

fixture& shared() {
  static fixture f;
  return f;
}

void BM_values_ours(benchmark::State& state) {
  fixture& f = shared();
  for (auto _ : state) {
    std::size_t total = 0;
    for (int i = 0; i < reads; i += 2) {
      // Built anew for each pair of reads, so creating and destroying the object belongs to the
      // measured cost. The handle itself is shared and is used again in the next pass.
      const plx::registry::key_vessel key(f.key, false);
      // i / 2 numbers the pair and the remainder wraps it over the names: i = 198 reads d99 and i
      // = 200 starts again at d0. With 10,000 reads each name is read 50 times per iteration.
      total += key.query_dword(f.dword_names[static_cast<std::size_t>(i / 2 % values)].c_str());
      total += key.query_string(f.string_names[static_cast<std::size_t>(i / 2 % values)].c_str()).size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * reads);
}

void BM_values_reference(benchmark::State& state) {
  fixture& f = shared();
  for (auto _ : state) {
    std::size_t total = 0;
    for (int i = 0; i < reads; i += 2) {
      DWORD number = 0;
      DWORD type = 0;
      DWORD size = sizeof(number);
      if (RegQueryValueExW(f.key, f.dword_names[static_cast<std::size_t>(i / 2 % values)].c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(&number), &size) == ERROR_SUCCESS) {
        total += number;
      }
      // The longest stored text, for i = 99, takes 31 characters and a null, so 128 leaves ample
      // room.
      wchar_t text[128];
      // The DWORD read has overwritten size with its own length, so it is set again to the
      // capacity of the text buffer.
      size = sizeof(text);
      if (RegQueryValueExW(f.key, f.string_names[static_cast<std::size_t>(i / 2 % values)].c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS) {
        // The returned size counts bytes with the null, so 32 units give a length of 31, the
        // number that size() adds in the other benchmark.
        total += size / sizeof(wchar_t) - 1;
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * reads);
}

}  // namespace

BENCHMARK(BM_values_ours)->Name("registry_value_reads/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_values_reference)->Name("registry_value_reads/reference")->UseRealTime()->Unit(benchmark::kMillisecond);
