// The silent installation of a product as the stub starts it: the host program with the engine from the
// unpacked container, on a fresh machine. The rows: 1,000 files of 200 MiB (five files of a tenth of the bytes
// each, the rest shared by the others), the same bytes in 100 and 10,000 files, and 1,000 files of 50 and
// 800 MiB. Against two references on the same files: the fair side, Debian's tools doing the durable work the
// installation does (bench/support/durable_steps.h), and `cp -r` into a folder of the same drive, kept for
// information. The release is the end-to-end one (setup, program, vps and vusk2 parts, signed definition
// files) with the program's files replaced by the bench's, packed with zlib (the LZMA decoder alone would be
// the whole measure). Each run of ours gets its own fresh machine with the container unpacked into C:\Sfx,
// made untimed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/support/durable_steps.h"
#include "bench/support/install_release.h"
#include "bench/support/interleaved.h"
#include "bench/support/reference_command.h"
#include "bench/support/row_sides.h"
#include "platform/machine/machine.h"
#include "platform/windows.h"

namespace {

// The two sides alternate in time over five repetitions, so the load of a busy machine weighs on both.
const bool k_interleaved = plx::bench::interleave_repetitions(5);

namespace fs = std::filesystem;

using namespace plx::bench::install;

// What the stub passes for a silent self-extracting start, with its extraction folder.
constexpr wchar_t kSilent[] = L"/sfx /silent /sfxstorage:C:\\Sfx";

void InstallOurs(benchmark::State& state, const Shape& shape) {
  const Release& release = TheRelease(shape);
  // Counted across repetitions and rows: a number used again would name the machine the last repetition left,
  // which FreshMachine deletes as the previous one after attaching it.
  static int number = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshMachine(release, ++number);
    state.ResumeTiming();
    PROCESS_INFORMATION run = StartInstallation(kSilent);
    if (const DWORD code = EndOf(run); code != 0) {
      state.SkipWithError(("the installation ended with " + std::to_string(code)).c_str());
      return;
    }
  }
  if (!ProductInstalled(shape)) state.SkipWithError("the product's files are not installed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalOf(shape)));
}

// The installation's durable work done by Debian's tools, step by step as the engine does it.
void InstallFair(benchmark::State& state, const Shape& shape) {
  namespace durable = plx::bench::durable;
  using durable::q;
  const Release& release = TheRelease(shape);
  const durable::package_inputs& in = release.package;
  const fs::path run = Work() / shape.name / "fair-run";
  const fs::path setup = run / "setup";
  const fs::path destination = run / "product";
  const std::string command =
      std::string(durable::k_shell_start) +
      // The engine checks the package's signature over the very bytes it then unpacks.
      "openssl dgst -sha256 -verify " + q(in.public_key) + " -signature " + q(in.signature) + " " + q(in.zlib) +
      " > /dev/null; " +
      // The package is unpacked into the setup folder, written crash-safe.
      durable::crash_safe_write("zlib-flate -uncompress < " + q(in.zlib), setup / "package.tar") + "; " +
      // Staged beside the destination, read back against the digests, flushed, moved, the folder flushed.
      "(" + durable::staged_commit(setup / "package.tar", in.digests, destination) + "); " +
      // The engine's small saves (setup state, statistics, part and server descriptions, run logs, USN
      // cache): its run of 1,000 files renames 31 small files it wrote over their targets (strace -f -e
      // trace=rename over one run, beside the file moves, the packages and the machine's own files).
      "(" + durable::small_saves(setup, 31) + ")";
  durable::prepare("rm -rf " + q(run));
  plx::bench::run_reference_command(state, command, static_cast<std::int64_t>(TotalOf(shape)), [=] {
    fs::remove_all(run);
    fs::create_directories(setup);
  });
}

void InstallCopy(benchmark::State& state, const Shape& shape) {
  const Release& release = TheRelease(shape);
  const fs::path copy = plx::platform::current_machine().root() / "drive_c/InstallCopy";
  const std::string command = "cp -r '" + release.sources.string() + "' '" + copy.string() + "'";
  plx::bench::run_reference_command(state, command, static_cast<std::int64_t>(TotalOf(shape)),
                                    [copy] { fs::remove_all(copy); });
}

// The rows: the file count at 200 MiB, then the bytes at 1,000 files.
const bool k_registered = [] {
  const std::pair<int, std::size_t> rows[] = {{1000, 200}, {100, 200}, {10000, 200}, {1000, 50}, {1000, 800}};
  for (const auto& [files, mib] : rows) {
    const Shape shape = MakeShape(files, mib);
    plx::bench::register_row(
        "install_" + shape.name, [shape](benchmark::State& s) { InstallOurs(s, shape); },
        [shape](benchmark::State& s) { InstallFair(s, shape); },
        [shape](benchmark::State& s) { InstallCopy(s, shape); });
  }
  return true;
}();

}  // namespace
