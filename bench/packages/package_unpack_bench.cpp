// Unpacking a 100 MiB package from its packed wrapper (zlib and LZMA) against the command-line decompressors
// of the very same compressed data: `gzip -dc` of the deflate stream in a gzip container and
// `xz -dc --format=lzma` of the LZMA stream in an LZMA-alone container, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <zlib.h>

#include "bench/support/bench_size.h"
#include "bench/support/reference_command.h"
#include "bench/support/run_folder.h"
#include "packages/formats/chunk_stream.h"
#include "packages/formats/data_packer.h"
#include "packages/formats/packed_file.h"

namespace {

const std::size_t k_package_size = plx::bench::sized<std::size_t>(100u << 20, 256u << 10);

// Package-like content: runs of text, tables and noise, so that neither packer sees a trivial input.
std::vector<std::uint8_t> package_bytes() {
  std::vector<std::uint8_t> bytes(k_package_size);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const std::size_t region = (i >> 12) % 4;
    bytes[i] = region == 0 ? std::uint8_t(x) : region == 1 ? std::uint8_t("setup engine "[i % 13])
                                           : std::uint8_t((i >> 3) ^ (x & 3));
  }
  return bytes;
}

struct packed_forms {
  std::vector<std::uint8_t> zlib_wrapped;
  std::vector<std::uint8_t> lzma_wrapped;
  std::filesystem::path gzip_file;
  std::filesystem::path lzma_alone_file;
};

struct piece {
  const std::uint8_t* data;
  std::size_t size;
};

void write_pieces(const std::filesystem::path& path, std::initializer_list<piece> pieces) {
  std::ofstream out(path, std::ios::binary);
  for (const piece& p : pieces) out.write(reinterpret_cast<const char*>(p.data), std::streamsize(p.size));
}

const packed_forms& the_forms() {
  // The packed files live in a folder of this run's own, removed when the run ends.
  static const plx::bench::run_folder folder("dorad-unpack-bench");
  static const packed_forms forms = [] {
    packed_forms made;
    const std::vector<std::uint8_t> plain = package_bytes();
    // Test releases are packed at full strength; the packing is not what is measured.
    plx::mervik::PackBuffer(plx::mervik::kPackerZlib, plain, made.zlib_wrapped);
    plx::mervik::PackBuffer(plx::mervik::kPackerLzma, plain, made.lzma_wrapped);
    if (!folder.made()) {
      std::fprintf(stderr, "package_unpack_bench: no folder for the packed files\n");
      std::abort();
    }
    const std::filesystem::path& dir = folder.path();
    // gzip: its header, the zlib stream's deflate data (without the 2-byte head and the Adler-32), CRC-32
    // and size. Written piece by piece: the data is not copied again.
    const auto& z = made.zlib_wrapped;
    const std::uint8_t gzip_head[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 3};
    std::vector<std::uint8_t> gzip_tail;
    plx::mervik::AppendLe32(gzip_tail, std::uint32_t(crc32(0, plain.data(), uInt(plain.size()))));
    plx::mervik::AppendLe32(gzip_tail, std::uint32_t(plain.size()));
    made.gzip_file = dir / "package.gz";
    write_pieces(made.gzip_file, {{gzip_head, sizeof gzip_head},
                                  {z.data() + plx::mervik::kPackedHeaderSize + 2, z.size() - plx::mervik::kPackedHeaderSize - 6},
                                  {gzip_tail.data(), gzip_tail.size()}});
    // LZMA-alone: the 5 property bytes, the unpacked size as 64 bits, the raw stream.
    const auto& l = made.lzma_wrapped;
    std::vector<std::uint8_t> size_field;
    plx::mervik::AppendLe32(size_field, std::uint32_t(plain.size()));
    plx::mervik::AppendLe32(size_field, 0);
    made.lzma_alone_file = dir / "package.lzma";
    write_pieces(made.lzma_alone_file, {{l.data() + plx::mervik::kPackedHeaderSize, 5},
                                        {size_field.data(), size_field.size()},
                                        {l.data() + plx::mervik::kPackedHeaderSize + 5, l.size() - plx::mervik::kPackedHeaderSize - 5}});
    return made;
  }();
  return forms;
}

void unpack_ours(benchmark::State& state, const std::vector<std::uint8_t>& wrapped) {
  for (auto _ : state) {
    std::vector<std::uint8_t> buffer = wrapped;
    if (plx::mervik::UnpackBufferInPlace(buffer) != 0 || buffer.size() != k_package_size) {
      state.SkipWithError("the package does not unpack");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(k_package_size));
}

void unpack_reference(benchmark::State& state, const std::string& command) {
  plx::bench::run_reference_command(state, command, std::int64_t(k_package_size));
}

void BM_UnpackZlib_ours(benchmark::State& state) { unpack_ours(state, the_forms().zlib_wrapped); }
void BM_UnpackZlib_reference(benchmark::State& state) {
  unpack_reference(state, "gzip -dc '" + the_forms().gzip_file.string() + "' > /dev/null");
}
void BM_UnpackLzma_ours(benchmark::State& state) { unpack_ours(state, the_forms().lzma_wrapped); }
void BM_UnpackLzma_reference(benchmark::State& state) {
  unpack_reference(state, "xz -dc --format=lzma '" + the_forms().lzma_alone_file.string() + "' > /dev/null");
}

BENCHMARK(BM_UnpackZlib_ours)->Name("unpack_zlib_100MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnpackZlib_reference)->Name("unpack_zlib_100MiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnpackLzma_ours)->Name("unpack_lzma_100MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnpackLzma_reference)->Name("unpack_lzma_100MiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
