// The repair of a part of 1,000 files of 200 KiB each (200 MiB) with one file missing, as the repair's install
// actions do it: every file of the group checked against its package entry's MD5 and left alone when it
// matches (MervikProcess::AcsExtractFile), the missing one staged out of the package, then the transaction
// committed (MervikProcess::AcsCommitFiles); against `md5sum` of the files followed by `cp` of the missing
// one, the check a repair has to make. Both run on the bench machine; the file is removed untimed before
// each iteration.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "bench/support/group_release.h"
#include "bench/support/reference_command.h"
#include "engine/process/mervik_process.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace {

namespace fs = std::filesystem;

const int kFiles = plx::bench::sized(1000, 20);
const std::size_t kFileSize = plx::bench::sized<std::size_t>(200 * 1024 * 1024 / 1000, 16 * 1024);
const int kMissing = kFiles / 2;
constexpr const wchar_t* kProgram = L"C:\\RepairProgram";

fs::path MachineRoot() { return plx::platform::current_machine().root(); }
fs::path Source() { return MachineRoot() / "repair-src"; }
fs::path Destination() { return MachineRoot() / "drive_c" / "RepairProgram"; }
fs::path ReferenceDestination() { return MachineRoot() / "repair-copy"; }
std::string Name(int i) { return plx::bench::BenchFileName(i); }

// The release once per program, and the reference's copy of the installed files.
const plx::bench::GroupRelease& TheRelease() {
  plx::bench::attach_machine();  // before the machine names the source folder
  static const plx::bench::GroupRelease release = [] {
    plx::bench::GroupRelease built(Source(), "RepairRelease", kFiles, kFileSize, 11);
    fs::create_directories(ReferenceDestination());
    for (int i = 0; i < kFiles; ++i) {
      fs::copy_file(Source() / Name(i), ReferenceDestination() / Name(i), fs::copy_options::overwrite_existing);
    }
    return built;
  }();
  return release;
}

// Puts every file of the group in place; false when one was not.
bool ExtractAll(plx::mervik::MervikProcess& process, const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names) {
    if (process.AcsExtractFile(L"Main", name, name) != 0) return false;
  }
  return process.AcsCommitFiles({}) == 0;
}

void BM_repair_ours(benchmark::State& state) {
  const plx::bench::GroupRelease& release = TheRelease();
  plx::mervik::MervikProcess process;
  process.state().InitPathSymbols(kProgram, std::wstring(kProgram) + L"\\setup", L"");
  fs::remove_all(Destination());
  fs::create_directories(Destination() / "setup");
  const std::vector<std::wstring>& names = release.LoadInto(process);
  // The installed product the repair finds.
  if (!ExtractAll(process, names)) {
    state.SkipWithError("the product was not installed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(Destination() / Name(kMissing));
    process.state().mTransaction = plx::repository::FileTransaction();
    state.ResumeTiming();
    if (!ExtractAll(process, names)) {
      state.SkipWithError("the repair failed");
      return;
    }
  }
  if (!fs::exists(Destination() / Name(kMissing))) state.SkipWithError("the missing file was not put back");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileSize);
}

void BM_repair_reference(benchmark::State& state) {
  TheRelease();
  const std::string folder = ReferenceDestination().string();
  const std::string command = "md5sum '" + folder + "'/*.bin > /dev/null 2>&1; cp '" + (Source() / Name(kMissing)).string() +
                              "' '" + folder + "/'";
  plx::bench::run_reference_command(state, command, static_cast<std::int64_t>(kFiles) * kFileSize,
                                    [] { fs::remove(ReferenceDestination() / Name(kMissing)); });
}

}  // namespace

BENCHMARK(BM_repair_ours)->Name("repair/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_repair_reference)->Name("repair/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
