// HttpGet of a signed 200 MiB file from the local update server (in this process, on 127.0.0.1) into a file,
// the signature check included, against `curl -s -o FILE` of the same URL followed by `openssl dgst -sha256`
// of the file, in the same run. Both sides write the file and read it once more for its check.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/root/root_init.h"
#include "bench/support/bench_data.h"
#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "bench/support/reference_command.h"
#include "net/download/dld_wrapper.h"
#include "platform/machine/machine.h"
#include "platform/windows.h"
#include "tests/support/network/update_server.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/file_signer.h"

namespace {

const std::size_t k_size = plx::bench::sized<std::size_t>(200u << 20, 1u << 20);
constexpr wchar_t k_defs[] = L"C:\\Bench\\servers.def";
constexpr wchar_t k_target[] = L"C:\\Bench\\file.bin";

struct served_file {
  std::unique_ptr<plx::testing::net::update_server> server;
  std::uint64_t size = 0;  // as a signed description gives it: it bounds the download
  std::string url;
  std::filesystem::path reference_target;
};

const served_file& the_server() {
  static const served_file served = [] {
    plx::bench::attach_machine();
    // The engine starts the root core before any download, which selects the processor's digest code.
    plx::root::InitCore(1);
    served_file made;
    const std::filesystem::path root = plx::platform::current_machine().root();
    const std::filesystem::path file = root / "http-get-bench.bin";
    std::vector<std::uint8_t> bytes(k_size);
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    plx::bench::fill_noise(bytes, seed);
    plx::sign::sign_request request;
    request.kinds = {5};
    plx::sign::sign_bytes(bytes, request);
    plx::bench::write_host_file(file, bytes);
    made.size = bytes.size();
    made.server = std::make_unique<plx::testing::net::update_server>();
    plx::testing::net::expectation e;
    e.path = "/repo/file.bin";
    e.times = -1;
    plx::testing::net::answer a;
    a.file = file;
    made.server->expect(e, a);
    made.url = made.server->url("/repo/file.bin");
    made.reference_target = root / "http-get-bench-reference.bin";
    CreateDirectoryW(L"C:\\Bench", nullptr);
    const std::string spec = "[servers]\ncount=1\n[server0]\nvps " + made.server->url("/repo") + "\n";
    for (const auto& f : plx::repo::build_server_definitions(spec)) {
      if (f.name == L"servers.def")
        plx::files::set_file_content(k_defs, f.bytes.data(), f.bytes.size(), plx::files::content_create_always);
    }
    return made;
  }();
  return served;
}

void BM_HttpGet_ours(benchmark::State& state) {
  const std::uint64_t size = the_server().size;
  using plx::downloader::DldWrapper;
  DldWrapper w;
  if (!w.servers.Load(k_defs, true, 0, nullptr)) {
    state.SkipWithError("servers.def does not load");
    return;
  }
  w.servers.currentClass = L"vps";
  w.typeMemory[L"vps"] = DldWrapper::TypeMemory{true, false, DldWrapper::kCurlIPv4};
  // One untimed download first: the first transfer of a process starts libcurl and grows the heap.
  if (const std::uint32_t code = w.HttpGet(L"file.bin", k_target, false, 0, false, {}, size)) {
    state.SkipWithError(("the first download failed: " + std::to_string(code)).c_str());
    return;
  }
  for (auto _ : state) {
    if (const std::uint32_t code = w.HttpGet(L"file.bin", k_target, false, 0, false, {}, size)) {
      state.SkipWithError(("the download failed: " + std::to_string(code)).c_str());
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(k_size));
}
BENCHMARK(BM_HttpGet_ours)->Name("http_get_200MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HttpGet_reference(benchmark::State& state) {
  const served_file& s = the_server();
  const std::string target = s.reference_target.string();
  plx::bench::run_reference_command(
      state, "curl -s -o '" + target + "' '" + s.url + "' && openssl dgst -sha256 '" + target + "' >/dev/null",
      std::int64_t(k_size));
}
BENCHMARK(BM_HttpGet_reference)->Name("http_get_200MiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
