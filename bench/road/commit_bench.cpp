// A file transaction's commit of 2,000 staged replacements with the boot-time revert enabled (hard-link
// backups, their restores recorded in both stores, the moves, the restores dropped again, the backups
// deleted) against plain MoveFileExW of the same files over the same targets. Both run on the bench machine.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/log/front_end.h"
#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "platform/windows.h"
#include "script/transaction/file_transaction.h"

namespace {

const int kFiles = plx::bench::sized(2000, 100);
constexpr const wchar_t* kFolder = L"C:\\Dorad\\CommitBench";

std::wstring Target(int i) { return std::wstring(kFolder) + L"\\file" + std::to_wstring(i) + L".dll"; }
std::wstring Staged(int i) { return std::wstring(kFolder) + L"\\file" + std::to_wstring(i) + L".new"; }

void Write(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Every target with its old bytes and a staged replacement beside it.
void Stage(benchmark::State& state) {
  state.PauseTiming();
  plx::bench::attach_machine();
  CreateDirectoryW(L"C:\\Dorad", nullptr);
  CreateDirectoryW(kFolder, nullptr);
  for (int i = 0; i < kFiles; ++i) {
    Write(Target(i), "old");
    Write(Staged(i), "new");
  }
  state.ResumeTiming();
}

void BM_commit_ours(benchmark::State& state) {
  for (auto _ : state) {
    Stage(state);
    plx::repository::FileTransaction transaction;
    transaction.EnableBootTimeRevert();
    for (int i = 0; i < kFiles; ++i) {
      transaction.AddFile(Staged(i), Target(i), plx::repository::Automatic, plx::log::level::debug, false);
    }
    transaction.Commit();
    if (!transaction.entries().empty()) state.SkipWithError("entries left staged");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_commit_reference(benchmark::State& state) {
  for (auto _ : state) {
    Stage(state);
    for (int i = 0; i < kFiles; ++i) {
      if (!MoveFileExW(Staged(i).c_str(), Target(i).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        state.SkipWithError("MoveFileExW failed");
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

}  // namespace

BENCHMARK(BM_commit_ours)->Name("commit/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_commit_reference)->Name("commit/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
