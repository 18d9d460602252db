// A part of 1,000 files of 100 KiB (100 MiB) put in place as an install script does it: each file staged out
// of its package beside its destination with its MD5 checked (MervikProcess::AcsExtractFile), then the file
// transaction committed (MervikProcess::AcsCommitFiles), against `cp -r` of the same files into a fresh
// folder. Both run on the bench machine; the destination folder is removed between iterations untimed.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "engine/process/mervik_process.h"
#include "packages/descriptions/pkg_product.h"
#include "packages/formats/data_packer.h"
#include "platform/machine.h"
#include "platform/wide.h"
#include "tools/repo/release_builder.h"
#include "tools/sign/host_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr std::size_t kFileSize = 100 * 1024;
constexpr const wchar_t* kProgram = L"C:\\BenchProgram";

fs::path MachineRoot() { return plx::platform::current_machine().root(); }
fs::path Source() { return MachineRoot() / "bench-src"; }
fs::path Destination() { return MachineRoot() / "drive_c" / "BenchProgram"; }
fs::path ReferenceDestination() { return MachineRoot() / "bench-copy"; }
std::string Name(int i) { return "f" + std::to_string(i) + ".bin"; }

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[32];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

// The release once per program: the files, their package and the part's install script.
struct Release {
  Release() {
    plx::bench::attach_machine();
    fs::create_directories(Source());
    std::mt19937 random(7);
    plx::repo::release_spec spec;
    plx::repo::part_spec part;
    part.type = L"program";
    part.name = L"pgm";
    part.version = 0x0A030010;
    plx::repo::package_spec package;
    package.name = L"core";
    package.version = 0x21;
    package.packer = plx::mervik::kPackerZlib;
    std::string files;
    for (int i = 0; i < kFiles; ++i) {
      std::vector<std::uint8_t> bytes(kFileSize);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
      plx::sign::write_all((Source() / Name(i)).string(), bytes);
      const std::wstring entry = L"%ROPATH%\\" + plx::platform::from_utf8(Name(i));
      package.files.push_back({Source() / Name(i), entry, 0, 0, false});
      files += "<file extract_file_order='10' delete_path_order='80'><dest>%ROPATH%\\" + Name(i) + "</dest><sha-256>" +
               Sha256Hex(bytes) + "</sha-256></file>";
    }
    script = "<products><pkg-defs><pkg name='core'><group name='Main'/></pkg></pkg-defs><part-defs>"
             "<part type='program'><pkg-list><pkg name='core'/></pkg-list></part></part-defs><group-defs>"
             "<group name='Main'><file-defs>" + files + "</file-defs></group></group-defs></products>";
    part.packages.push_back(std::move(package));
    spec.parts.push_back(std::move(part));
    const fs::path folder = MachineRoot() / "drive_c" / "BenchRelease";
    fs::create_directories(folder);
    for (const auto& file : plx::repo::build_release(spec)) plx::sign::write_all((folder / file.name).string(), file.bytes);
    plx::mervik::PkgPart description;
    description.Load(L"C:\\BenchRelease\\part-pgm-a030010.vpx");
    record = description.packages.at(L"core");
  }
  std::string script;
  plx::mervik::PackageRecord record;
};

const Release& TheRelease() {
  static const Release release;
  return release;
}

void BM_extract_commit_ours(benchmark::State& state) {
  const Release& release = TheRelease();
  plx::mervik::MervikProcess process;
  process.state().InitPathSymbols(kProgram, std::wstring(kProgram) + L"\\setup", L"");
  fs::create_directories(Destination() / "setup");
  process.PkgLoadProductInfo(L"program", std::vector<std::uint8_t>(release.script.begin(), release.script.end()));
  plx::mervik::PkgEngine& engine = process.CreatePkgEngine();
  plx::mervik::PackageInfo& core = *engine.FindOrCreatePackage(L"core");
  core.folder = L"C:\\BenchRelease";
  core.latest = release.record;
  std::vector<std::wstring> names;
  for (int i = 0; i < kFiles; ++i) names.push_back(L"%ROPATH%\\" + plx::platform::from_utf8(Name(i)));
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
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(ReferenceDestination());
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cp failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileSize);
}

}  // namespace

BENCHMARK(BM_extract_commit_ours)->Name("extract_commit/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_extract_commit_reference)->Name("extract_commit/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
