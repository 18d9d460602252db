// Signature verification rates: ours (verify_with_key) against OpenSSL's verify, for the same test key,
// digest and signature: ECDSA P-256 (key 19) and DSA over a 2048-bit group (key 5). The digests are 32 bytes,
// which fit q and n, so OpenSSL's verification is the same computation.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

#include "base/root/root_state.h"
#include "base/signature/signature_verification.h"
#include "tests/keys/test_signer.h"

namespace {

struct case_data {
  std::unique_ptr<plx::testing::reference_key> reference;
  std::vector<std::uint8_t> digest, signature, der;
};

const case_data& prepare(int key) {
  static std::map<int, case_data> cases;
  auto [it, inserted] = cases.try_emplace(key);
  if (inserted) {
    plx::root::install_allocation_hooks();  // as the root library's core level does at start-up
    std::mt19937 rng(static_cast<unsigned>(key));
    it->second.digest.resize(32);
    for (auto& b : it->second.digest) b = static_cast<std::uint8_t>(rng());
    it->second.reference = std::make_unique<plx::testing::reference_key>(key);
    it->second.signature = plx::testing::sign_digest(key, it->second.digest);
    it->second.der = it->second.reference->to_der(it->second.signature);
  }
  return it->second;
}

void verify_ours(benchmark::State& state, int key) {
  const case_data& c = prepare(key);
  for (auto _ : state) {
    const bool ok = plx::root::verify_with_key(c.digest.data(), c.digest.size(), c.signature.data(),
                                               c.signature.size(), key);
    if (!ok) state.SkipWithError("signature did not verify");
    benchmark::DoNotOptimize(ok);
  }
}

void verify_reference(benchmark::State& state, int key) {
  const case_data& c = prepare(key);
  for (auto _ : state) {
    const bool ok = c.reference->verify_der(c.digest, c.der);
    if (!ok) state.SkipWithError("signature did not verify");
    benchmark::DoNotOptimize(ok);
  }
}

BENCHMARK_CAPTURE(verify_ours, ecdsa, 19)->Name("ecdsa_p256_verify/ours");
BENCHMARK_CAPTURE(verify_reference, ecdsa, 19)->Name("ecdsa_p256_verify/reference");
BENCHMARK_CAPTURE(verify_ours, dsa, 5)->Name("dsa_2048_verify/ours");
BENCHMARK_CAPTURE(verify_reference, dsa, 5)->Name("dsa_2048_verify/reference");

}  // namespace
