// Downloading 200 MiB over HTTP from the local update server (in this process, on 127.0.0.1): the libcurl
// transport and the WinHTTP one into a memory stream, each against `curl -s` of the same URL as a child process
// with its output discarded, in the same run. The server streams the file from disk, so neither side waits for
// it to copy the whole file into fresh memory first. The WinHTTP transport goes through the machine's WinHTTP,
// which hands data from libcurl's thread to the caller in 64 KiB reads (one copy more than curl).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_data.h"
#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "bench/support/reference_command.h"
#include "net/download/streams/memory_out_stream.h"
#include "net/http/proxy/proxy_settings.h"
#include "net/transport/curl.h"
#include "net/transport/win_http.h"
#include "platform/machine/machine.h"
#include "tests/support/network/update_server.h"

namespace {

const std::size_t k_size = plx::bench::sized<std::size_t>(200u << 20, 1u << 20);

struct served_file {
  std::unique_ptr<plx::testing::net::update_server> server;
  std::string url;
};

const served_file& the_server() {
  static const served_file served = [] {
    plx::bench::attach_machine();
    served_file made;
    const std::filesystem::path file = plx::platform::current_machine().root() / "download-bench.bin";
    std::vector<std::uint8_t> bytes(k_size);
    std::uint64_t seed = 0x2545F4914F6CDD1Dull;
    plx::bench::fill_noise(bytes, seed);
    plx::bench::write_host_file(file, bytes);
    made.server = std::make_unique<plx::testing::net::update_server>();
    plx::testing::net::expectation e;
    e.path = "/download-bench.bin";
    e.times = -1;
    plx::testing::net::answer a;
    a.file = file;
    made.server->expect(e, a);
    made.url = made.server->url("/download-bench.bin");
    return made;
  }();
  return served;
}

// Downloads the served file with `transport` on every iteration.
void download_with(benchmark::State& state, const std::shared_ptr<plx::downloader::HttpBase>& transport) {
  const served_file& s = the_server();
  if (!transport) {
    state.SkipWithError("no transport");
    return;
  }
  const std::wstring url(s.url.begin(), s.url.end());
  // One stream serves every iteration, its memory touched once before the timing: the first touch of fresh
  // pages is the machine's price for new memory, not the transport's (on a virtual machine that backs memory
  // lazily it costs more than the transfer itself), and the reference, writing to /dev/null, pays nothing of
  // the kind. A restarted stream keeps its room.
  auto out = std::make_shared<plx::downloader::HttpBase::MemoryOutStream>();
  out->bytes().assign(k_size, 0);
  // One untimed download first: the first transfers of a process also grow its heap and start the transport
  // (libcurl, the machine's WinHTTP), once in the process's life; the timing is of the downloads after them.
  out->Resize(0);
  if (!transport->Get(url, {}, {}, {}, out).ok) {
    state.SkipWithError("the first download failed");
    return;
  }
  for (auto _ : state) {
    out->Resize(0);
    const auto result = transport->Get(url, {}, {}, {}, out);
    if (!result.ok || out->Size() != k_size) {
      const std::string why = "the download failed: " + std::to_string(result.error) + ", " +
                              std::to_string(out->Size()) + " bytes";
      state.SkipWithError(why.c_str());
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(k_size));
}

void BM_Download_ours(benchmark::State& state) { download_with(state, plx::downloader::Curl::Create()); }
BENCHMARK(BM_Download_ours)->Name("download_200MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WinHttpDownload_ours(benchmark::State& state) {
  the_server();
  auto winhttp = plx::downloader::WinHttp::Create();
  if (winhttp) winhttp->SetProxySettings(plx::http::ProxySettings());
  download_with(state, winhttp);
}
BENCHMARK(BM_WinHttpDownload_ours)->Name("winhttp_download_200MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download_reference(benchmark::State& state) {
  const served_file& s = the_server();
  plx::bench::run_reference_command(state, "curl -s -o /dev/null '" + s.url + "'", std::int64_t(k_size));
}
BENCHMARK(BM_Download_reference)->Name("download_200MiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download_reference)->Name("winhttp_download_200MiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
