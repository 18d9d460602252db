// Applying a BSDIFF40 patch to a 50 MiB file: ApplyBspatch from the old file and the patch on the machine's
// disk into a new file, against Debian's `bspatch` on the very same files, in the same run. The patch
// changes scattered bytes of every MiB and inserts new bytes after each, as a program update does.
#include <benchmark/benchmark.h>

#include <bzlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_data.h"
#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "bench/support/reference_command.h"
#include "packages/diff/bspatch.h"
#include "platform/machine/machine.h"

namespace {

constexpr std::size_t k_chunk = 1u << 20;
const std::size_t k_chunks = plx::bench::sized<std::size_t>(50, 2);
constexpr std::size_t k_inserted = 100;

// Host paths of the files that the benchmarked function sees under C:\, and the size that a
// correct result must have.
struct patch_files {
  std::filesystem::path old_host, patch_host, new_host, reference_host;
  std::size_t new_size = 0;
};

// Appends eight bytes, lowest first: 100 becomes 64 followed by seven zero bytes. The patch format
// keeps a sign in the top bit of the last byte, which stays clear for the values written here.
void put64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

std::vector<std::uint8_t> bz2(const std::vector<std::uint8_t>& plain) {
  // One percent plus 600 bytes is the room libbzip2 asks for in the worst case. The variable
  // carries the capacity in and the compressed length out, which is why the buffer is cut to it
  // afterwards.
  unsigned size = unsigned(plain.size() + plain.size() / 100 + 600);
  std::vector<std::uint8_t> out(size);
  char nothing = 0;
  // An empty vector may return a null pointer, which the library rejects even for length zero.
  char* source = plain.empty() ? &nothing : reinterpret_cast<char*>(const_cast<std::uint8_t*>(plain.data()));
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, source, unsigned(plain.size()), 9, 0, 0) != BZ_OK) {
    std::abort();
  }
  out.resize(size);
  return out;
}

const patch_files& the_files() {
  static const patch_files files = [] {
    plx::bench::attach_machine();
    patch_files made;
    // This directory is the machine's C: drive, so files written here through the host are the
    // ones opened below as C:\bspatch-old.bin and C:\bspatch.patch.
    const std::filesystem::path drive = plx::platform::current_machine().root() / "drive_c";
    made.old_host = drive / "bspatch-old.bin";
    made.patch_host = drive / "bspatch.patch";
    made.new_host = drive / "bspatch-new.bin";
    made.reference_host = drive / "bspatch-reference.bin";
    std::vector<std::uint8_t> old_bytes(k_chunk * k_chunks);
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    plx::bench::fill_noise(old_bytes, seed);
    // Per MiB: every 4096th byte raised by one (the diff block), then new bytes (the extra block).
    std::vector<std::uint8_t> control, diff(old_bytes.size(), 0), extra;
    for (std::size_t c = 0; c < k_chunks; ++c) {
      // The patcher adds each diff byte to the old byte modulo 256: 0 copies it, and 1 turns 255
      // into 0. That changes 256 bytes per MiB.
      for (std::size_t i = 0; i < k_chunk; i += 4096) diff[c * k_chunk + i] = 1;
      // One control triple per chunk: add k_chunk diff bytes to old bytes, copy k_inserted bytes
      // from the extra block, then move the old position by 0, since it already stands at the next
      // chunk.
      put64(control, k_chunk);
      put64(control, k_inserted);
      put64(control, 0);
      for (std::size_t i = 0; i < k_inserted; ++i) extra.push_back(std::uint8_t(c + i));
    }
    // For 50 chunks this is 50 * (1048576 + 100) = 52,433,800 bytes.
    made.new_size = k_chunks * (k_chunk + k_inserted);
    const auto c = bz2(control), d = bz2(diff), e = bz2(extra);
    // The 32-byte header is the magic, the compressed lengths of the control and diff blocks, and
    // the new size. The extra block has no length because it runs to the end of the file, so the
    // three blocks must follow in this order.
    std::vector<std::uint8_t> patch{'B', 'S', 'D', 'I', 'F', 'F', '4', '0'};
    put64(patch, c.size());
    put64(patch, d.size());
    put64(patch, made.new_size);
    for (const auto* block : {&c, &d, &e}) patch.insert(patch.end(), block->begin(), block->end());
    plx::bench::write_host_file(made.old_host, old_bytes);
    plx::bench::write_host_file(made.patch_host, patch);
    return made;
  }();
  return files;
}

void BM_Bspatch_ours(benchmark::State& state) {
  const patch_files& f = the_files();
  for (auto _ : state) {
    // Each iteration has to create the file afresh. Removing a file that does not exist is no
    // error, which covers the first round.
    std::filesystem::remove(f.new_host);
    const DWORD code = plx::mervik::ApplyBspatch(plx::mervik::BspatchRange::File(L"C:\\bspatch-old.bin"),
                                                 plx::mervik::BspatchRange::File(L"C:\\bspatch.patch"),
                                                 plx::mervik::BspatchRange::File(L"C:\\bspatch-new.bin"));
    // The size is read through the host path, so it also confirms that the output landed on the
    // machine's drive.
    if (code != 0 || std::filesystem::file_size(f.new_host) != f.new_size) {
      state.SkipWithError("the patch does not apply");
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.new_size));
}
BENCHMARK(BM_Bspatch_ours)->Name("bspatch_50MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bspatch_reference(benchmark::State& state) {
  const patch_files& f = the_files();
  // bspatch takes its arguments in the order old, new, patch. The output has a name of its own,
  // apart from the file that the other benchmark removes and rewrites.
  const std::string command = "bspatch '" + f.old_host.string() + "' '" + f.reference_host.string() + "' '" +
                              f.patch_host.string() + "'";
  plx::bench::run_reference_command(state, command, std::int64_t(f.new_size));
}
BENCHMARK(BM_Bspatch_reference)->Name("bspatch_50MiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
