// A part of 1,000 files of 100 KiB (100 MiB) put in place as an install script does it: each file staged out
// of its package beside its destination with its MD5 checked (MervikProcess::AcsExtractFile), then the file
// transaction committed (MervikProcess::AcsCommitFiles). Against the fair side, Debian's tools doing the same
// durable work on a plain tar of the same files (staging beside the destination, digests read back, flushes,
// moves, the folder's flush), and against `cp -r` into a fresh folder, kept for information. All run on the
// bench machine; the destination folders are removed between iterations untimed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "bench/support/durable_steps.h"
#include "bench/support/group_release.h"
#include "bench/support/interleaved.h"
#include "bench/support/reference_command.h"
#include "engine/process/mervik_process.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace {

// The two sides alternate in time over five repetitions, so the load of a busy machine weighs on both.
const bool k_interleaved = plx::bench::interleave_repetitions(5);

namespace fs = std::filesystem;

const int kFiles = plx::bench::sized(1000, 20);
const std::size_t kFileSize = plx::bench::sized<std::size_t>(100 * 1024, 16 * 1024);
constexpr const wchar_t* kProgram = L"C:\\BenchProgram";

fs::path MachineRoot() { return plx::platform::current_machine().root(); }
fs::path Source() { return MachineRoot() / "bench-src"; }
fs::path Destination() { return MachineRoot() / "drive_c" / "BenchProgram"; }
fs::path ReferenceDestination() { return MachineRoot() / "bench-copy"; }
fs::path FairFolder() { return MachineRoot() / "bench-fair"; }

const plx::bench::GroupRelease& TheRelease() {
  plx::bench::attach_machine();  // before the machine names the source folder
  static const plx::bench::GroupRelease release(Source(), "BenchRelease", kFiles, kFileSize, 7);
  return release;
}

void BM_extract_commit_ours(benchmark::State& state) {
  const plx::bench::GroupRelease& release = TheRelease();
  plx::mervik::MervikProcess process;
  process.state().InitPathSymbols(kProgram, std::wstring(kProgram) + L"\\setup", L"");
  fs::create_directories(Destination() / "setup");
  const std::vector<std::wstring>& names = release.LoadInto(process);
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : fs::directory_iterator(Destination())) {
      if (entry.path().filename() != "setup") fs::remove_all(entry.path());
    }
    process.state().mTransaction = plx::repository::FileTransaction();
    state.ResumeTiming();
    for (const std::wstring& name : names) {
      if (process.AcsExtractFile(L"Main", name, name) != 0) {
        state.SkipWithError("a file was not staged");
        return;
      }
    }
    if (process.AcsCommitFiles({}) != 0) state.SkipWithError("the commit failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileSize);
}

void BM_extract_commit_reference(benchmark::State& state) {
  TheRelease();
  const std::string command = "cp -r '" + Source().string() + "' '" + ReferenceDestination().string() + "'";
  plx::bench::run_reference_command(state, command, static_cast<std::int64_t>(kFiles) * kFileSize,
                                    [] { fs::remove_all(ReferenceDestination()); });
}

void BM_extract_commit_fair(benchmark::State& state) {
  namespace durable = plx::bench::durable;
  TheRelease();
  static const durable::package_inputs in = [] {
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) names.push_back(plx::bench::BenchFileName(i));
    return durable::make_package_inputs(Source(), names, FairFolder() / "inputs", false);
  }();
  const fs::path destination = FairFolder() / "BenchProgram";
  const std::string command = durable::k_shell_start + durable::staged_commit(in.tar, in.digests, destination);
  plx::bench::run_reference_command(state, command, static_cast<std::int64_t>(kFiles) * kFileSize, [destination] {
    fs::remove_all(destination);
    fs::remove_all(destination.string() + ".stage");
  });
}

}  // namespace

BENCHMARK(BM_extract_commit_ours)->Name("extract_commit/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_extract_commit_reference)->Name("extract_commit/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_extract_commit_fair)->Name("extract_commit/fair")->Unit(benchmark::kMillisecond)->UseRealTime();
