// The whole signature check of a 100 MiB signed package (locating the footer, mapping and hashing the
// content, verifying the signature) against `openssl dgst -sha256` of the same file (the
// hashing limit), in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/root/root_init.h"
#include "base/signing/signature_check.h"
#include "bench/support/bench_data.h"
#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "bench/support/reference_command.h"
#include "platform/machine/machine.h"
#include "tools/sign/file_signer.h"

namespace {

const std::size_t k_package_size = plx::bench::sized<std::size_t>(100u << 20, 1u << 20);

struct package {
  std::filesystem::path host;
  std::wstring windows = L"C:\\package.bin";
};

const package& the_package() {
  static const package p = [] {
    plx::bench::attach_machine();
    // As the engine's init does: the processor's features choose the digests' block transforms.
    plx::root::InitCore(1);
    package made;
    made.host = plx::platform::current_machine().root() / "drive_c" / "package.bin";
    std::vector<std::uint8_t> bytes(k_package_size);
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    plx::bench::fill_noise(bytes, seed);
    plx::sign::sign_request request;
    request.kinds = {5};
    plx::sign::sign_bytes(bytes, request);
    plx::bench::write_host_file(made.host, bytes);
    // The first file opened on a fresh machine sets up the machine's shared kernel objects (a one-time
    // cost of the simulated platform, not of the check): one untimed check pays it before the runs.
    int key = 0;
    plx::root::DSA_FileVerify(made.windows.c_str(), 2, &key);
    return made;
  }();
  return p;
}

void BM_SignedCheck_ours(benchmark::State& state) {
  const auto& p = the_package();
  for (auto _ : state) {
    int key = 0;
    if (!plx::root::DSA_FileVerify(p.windows.c_str(), 2, &key)) {
      state.SkipWithError("the package does not verify");
      break;
    }
    benchmark::DoNotOptimize(key);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(k_package_size));
}
BENCHMARK(BM_SignedCheck_ours)->Name("signed_check_100MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SignedCheck_reference(benchmark::State& state) {
  const auto& p = the_package();
  const std::string command = "openssl dgst -sha256 '" + p.host.string() + "' > /dev/null";
  plx::bench::run_reference_command(state, command, std::int64_t(k_package_size));
}
BENCHMARK(BM_SignedCheck_reference)->Name("signed_check_100MiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
