// The "delete-path" action on a tree of 10,000 files (100 folders of 100) and the commit of what it staged
// (hard-link backups, their restores recorded and dropped again, the deletions), on the bench machine,
// against `rm -r` of the same tree on the host, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "bench/support/run_folder.h"
#include "platform/windows.h"
#include "script/actions/files/file_actions.h"
#include "script/context/contexts.h"

namespace {

const int kFolders = plx::bench::sized(100, 10);
const int kFilesPerFolder = plx::bench::sized(100, 10);
constexpr const wchar_t* kTree = L"C:\\Dorad\\DeleteBench";

std::wstring Folder(int folder) { return fmt::format(L"{}\\d{}", kTree, folder); }
std::wstring File(int folder, int file) { return fmt::format(L"{}\\f{}.dat", Folder(folder), file); }

void MakeMachineTree(benchmark::State& state) {
  CreateDirectoryW(L"C:\\Dorad", nullptr);
  CreateDirectoryW(kTree, nullptr);
  for (int d = 0; d < kFolders; ++d) {
    CreateDirectoryW(Folder(d).c_str(), nullptr);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      const HANDLE file =
          CreateFileW(File(d, f).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        state.SkipWithError("the tree could not be made");
        return;
      }
      DWORD written = 0;
      WriteFile(file, "data", 4, &written, nullptr);
      CloseHandle(file);
    }
  }
}

void BM_delete_path_ours(benchmark::State& state) {
  plx::bench::attach_machine();
  for (auto _ : state) {
    state.PauseTiming();
    MakeMachineTree(state);
    auto context = std::make_unique<plx::repository::ActionContext>();
    plx::repository::ActionDeletePath action;
    action.mPath = kTree;
    state.ResumeTiming();
    if (action.Execute(*context) != 0) state.SkipWithError("delete-path failed");
    context->mTransaction.Commit();
    // Folders emptied only by the deletion of their backups stay staged, as missing sources do.
    if (GetFileAttributesW(kTree) != INVALID_FILE_ATTRIBUTES) state.SkipWithError("the tree was not deleted");
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

void BM_delete_path_reference(benchmark::State& state) {
  // A folder of this run's own, so that two runs at once never delete each other's tree.
  const plx::bench::run_folder base("dorad-delete-bench");
  if (!base.made()) {
    state.SkipWithError("no folder for the reference tree");
    return;
  }
  const std::filesystem::path tree = base.path() / "tree";
  const std::string command = fmt::format("rm -r '{}'", tree.string());
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(tree);
    for (int d = 0; d < kFolders; ++d) {
      const std::filesystem::path folder = tree / fmt::format("d{}", d);
      std::filesystem::create_directories(folder);
      for (int f = 0; f < kFilesPerFolder; ++f) std::ofstream(folder / fmt::format("f{}.dat", f)) << "data";
    }
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

}  // namespace

BENCHMARK(BM_delete_path_ours)->Name("delete_path/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_delete_path_reference)->Name("delete_path/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
