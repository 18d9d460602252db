// Digest throughput against OpenSSL's EVP digests over the same buffers. Our contexts use the block
// transform the processor features choose (the root library publishes them first), as OpenSSL uses its
// own choice for the same processor; the MD5 context runs OpenSSL's block transform under our buffering.
//
// Run with OPENSSL_ia32cap=:~0x20000000 (OpenSSL without the SHA extensions) the comparisons are made on the
// next back-end class: our feature word loses the SHA extensions as well, and the names say so.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/crypto/md5.h"
#include "base/crypto/sha1.h"
#include "base/crypto/sha256.h"
#include "base/root/root_init.h"
#include "base/root/root_state.h"

namespace {

constexpr std::size_t kBuffer = 64 * 1024;

bool without_sha_extensions() {
  const char* mask = std::getenv("OPENSSL_ia32cap");
  return mask && std::strstr(mask, ":~0x20000000") != nullptr;
}

const std::vector<std::uint8_t>& buffer() {
  static const std::vector<std::uint8_t> data = [] {
    plx::root::init_digest_engines(1);
    if (without_sha_extensions()) plx::root::CpuInfo.features.features &= ~plx::root::cpu::kSha;
    std::vector<std::uint8_t> v(kBuffer);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return v;
  }();
  return data;
}

void ours(benchmark::State& state, void (*compute)(const void*, std::size_t, std::uint8_t*)) {
  const auto& data = buffer();
  std::uint8_t out[32];
  for (auto _ : state) {
    compute(data.data(), data.size(), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void reference(benchmark::State& state, const EVP_MD* (*md)()) {
  const auto& data = buffer();
  std::uint8_t out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), out, &length, md(), nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

const bool registered = [] {
  const std::string suffix = without_sha_extensions() ? "_without_sha_extensions" : "";
  const struct {
    const char* name;
    void (*compute)(const void*, std::size_t, std::uint8_t*);
    const EVP_MD* (*md)();
  } digests[] = {{"sha256", plx::root::sha256_compute, EVP_sha256},
                 {"md5", plx::root::md5_compute, EVP_md5},
                 {"sha1", plx::root::sha1_compute, EVP_sha1}};
  for (const auto& d : digests) {
    // MD5 has no SHA-extension path: one comparison is enough.
    if (!suffix.empty() && d.md == EVP_md5) continue;
    const std::string base = std::string(d.name) + "_64KiB" + suffix;
    benchmark::RegisterBenchmark((base + "/ours").c_str(), ours, d.compute);
    benchmark::RegisterBenchmark((base + "/reference").c_str(), reference, d.md);
  }
  return true;
}();

}  // namespace
