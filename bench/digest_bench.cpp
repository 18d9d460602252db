// Digest throughput against OpenSSL's EVP digests over the same buffers. Our contexts use the block
// transform the processor features choose (the root library publishes them first), as OpenSSL uses its
// own choice for the same processor; the MD5 context runs OpenSSL's block transform under our buffering.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "base/crypto/md5.h"
#include "base/crypto/sha1.h"
#include "base/crypto/sha256.h"
#include "base/root/root_init.h"

namespace {

constexpr std::size_t kBuffer = 64 * 1024;

const std::vector<std::uint8_t>& buffer() {
  static const std::vector<std::uint8_t> data = [] {
    plx::root::init_digest_engines(1);
    std::vector<std::uint8_t> v(kBuffer);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return v;
  }();
  return data;
}

template <void (*Compute)(const void*, std::size_t, std::uint8_t*)>
void ours(benchmark::State& state) {
  const auto& data = buffer();
  std::uint8_t out[32];
  for (auto _ : state) {
    Compute(data.data(), data.size(), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

template <const EVP_MD* (*Md)()>
void reference(benchmark::State& state) {
  const auto& data = buffer();
  std::uint8_t out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), out, &length, Md(), nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

BENCHMARK(ours<plx::root::sha256_compute>)->Name("sha256_64KiB/ours");
BENCHMARK(reference<EVP_sha256>)->Name("sha256_64KiB/reference");
BENCHMARK(ours<plx::root::md5_compute>)->Name("md5_64KiB/ours");
BENCHMARK(reference<EVP_md5>)->Name("md5_64KiB/reference");
BENCHMARK(ours<plx::root::sha1_compute>)->Name("sha1_64KiB/ours");
BENCHMARK(reference<EVP_sha1>)->Name("sha1_64KiB/reference");

}  // namespace
