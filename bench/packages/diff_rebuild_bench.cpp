// The whole rebuild of a 50 MiB package from a diff, as an update does it (read and unpack the installed
// package, apply the diff, write the new package and check its signature against the recorded one),
// against copying the new package with `cp`, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/root/root_init.h"
#include "bench/support/bench_data.h"
#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "bench/support/reference_command.h"
#include "packages/descriptions/description_records.h"
#include "packages/diff/pkg_diff.h"
#include "packages/formats/package_file.h"
#include "platform/machine/machine.h"
#include "tools/repo/package_differ.h"
#include "tools/sign/file_signer.h"

namespace {

// Ten entries of 5 MiB make up the 50 MiB; the smaller setting is four entries of 256 KiB, 1 MiB
// in total.
const std::size_t k_entry = plx::bench::sized<std::size_t>(5u << 20, 256u << 10);
const std::size_t k_entries = plx::bench::sized<std::size_t>(10, 4);

// What both benchmarks need after the setup: the diff and the expected signature stay in memory,
// while the packages are on the machine's disk.
struct rebuild_files {
  std::filesystem::path new_host, copy_host;
  std::vector<std::uint8_t> diff;
  plx::mervik::Signature64 signature{};
  std::size_t new_size = 0;
};

// Packs the contents under names made from their index and signs the result in place. The old and
// the new version go through the same steps, so equal indexes get equal names in both.
std::vector<std::uint8_t> signed_package(const std::vector<std::vector<std::uint8_t>>& contents) {
  std::vector<plx::mervik::PackageEntryData> entries;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    plx::mervik::PackageEntryData entry;
    entry.entry.name = L"file" + std::to_wstring(i) + L".bin";
    entry.entry.kinds = plx::mervik::kDiffStd;
    entry.data = contents[i];
    entries.push_back(std::move(entry));
  }
  std::vector<std::uint8_t> bytes = plx::mervik::BuildPackageFile(entries);
  plx::sign::sign_request request;
  request.kinds = {5};
  plx::sign::sign_bytes(bytes, request);
  return bytes;
}

const rebuild_files& the_files() {
  static const rebuild_files files = [] {
    plx::bench::attach_machine();
    plx::root::InitCore(1);
    rebuild_files made;
    std::vector<std::vector<std::uint8_t>> old_contents(k_entries, std::vector<std::uint8_t>(k_entry));
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (auto& content : old_contents) plx::bench::fill_noise(content, seed);
    // The new version: every other file changed in a few places, with some bytes inserted; the rest equal.
    auto new_contents = old_contents;
    // Takes the entries 0, 2, 4 and so on, so five of ten differ.
    for (std::size_t i = 0; i < k_entries; i += 2) {
      // For 5 MiB the positions are 1000, 701000 and so on up to 4901000, eight in all; for 256
      // KiB only 1000 is in range. The XOR with 0xFF inverts the byte, so it is certain to differ.
      for (std::size_t at = 1000; at < k_entry; at += 700000) new_contents[i][at] ^= 0xFF;
      // Inserted after the changes above, whose positions therefore count in the old content.
      // Everything from 4096 on moves by 512, so the byte changed at 701000 ends up at 701512, and
      // the diff has to cope with shifted data.
      new_contents[i].insert(new_contents[i].begin() + 4096, 512, 0x90);
    }
    const auto old_package = signed_package(old_contents);
    const auto new_package = signed_package(new_contents);
    // The argument order sets the direction: the diff leads from the old package to the new one.
    made.diff = plx::repo::make_package_diff(old_package, new_package);
    // The signature is the 64 bytes that end 8 bytes before the end of the signed package. It is
    // taken from the new package because the rebuilt file has to match that one.
    std::copy(new_package.end() - 72, new_package.end() - 8, made.signature.begin());
    made.new_size = new_package.size();
    const std::filesystem::path drive = plx::platform::current_machine().root() / "drive_c";
    plx::bench::write_host_file(drive / "rebuild-1.vpx", old_package);
    made.new_host = drive / "rebuild-new.vpx";
    made.copy_host = drive / "rebuild-copy.vpx";
    // Serves only as the source for cp; the rebuild starts from rebuild-1.vpx and the diff in
    // memory.
    plx::bench::write_host_file(made.new_host, new_package);
    return made;
  }();
  return files;
}

void BM_DiffRebuild_ours(benchmark::State& state) {
  const rebuild_files& f = the_files();
  for (auto _ : state) {
    // A new object per iteration, so nothing unpacked in one round is left for the next.
    plx::mervik::PkgDiff storage;
    // The three steps build on each other and return 0 on success; the first failure skips the
    // rest. Save gets the recorded signature for its check.
    if (storage.Init(L"C:\\rebuild-1.vpx") != 0 || storage.ApplyDiff(f.diff) != 0 ||
        storage.Save(L"C:\\rebuild-2.vpx", f.signature) != 0) {
      state.SkipWithError("the package is not rebuilt");
      break;
    }
  }
  // Counted by the size of the new package, as in the cp benchmark, so the two rates can be
  // compared directly.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.new_size));
}
BENCHMARK(BM_DiffRebuild_ours)->Name("diff_rebuild_50MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DiffRebuild_reference(benchmark::State& state) {
  const rebuild_files& f = the_files();
  // Reads and writes other files than the rebuild does, so this benchmark gives the same work
  // whether or not the other one ran first.
  const std::string command = "cp '" + f.new_host.string() + "' '" + f.copy_host.string() + "'";
  plx::bench::run_reference_command(state, command, std::int64_t(f.new_size));
}
BENCHMARK(BM_DiffRebuild_reference)->Name("diff_rebuild_50MiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
