// UpdateParts of a release whose packages total 200 MiB, every package fetched in full from the local update
// server (in this process, on 127.0.0.1) into the setup folder. Against the fair side, Debian's tools doing the
// same durable work on the same bytes (one curl of the packages; per package unpacked, its signature checked
// over the unpacked bytes, written crash-safe over the download; one folder flush), and against `curl -s`
// fetching the engine's packages, kept for information. The packages are noise, so their packed form is as
// large as their content. The download checks a packed package in both forms and keeps it unpacked: with
// LZMA, the packer of the releases, decoding takes most of the time; the zlib pair shows the rest of the road.
// Each release is built once per machine folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/root/root_init.h"
#include "bench/support/bench_data.h"
#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "bench/support/durable_steps.h"
#include "bench/support/interleaved.h"
#include "bench/support/reference_command.h"
#include "engine/state/mervik_state.h"
#include "net/download/dld_wrapper.h"
#include "packages/engine/pkg_engine.h"
#include "packages/engine/tests/recording_callbacks.h"
#include "packages/formats/data_packer.h"
#include "packages/formats/packed_file.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/network/update_server.h"
#include "tools/repo/release_builder.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/host_files.h"

namespace {

// The two sides alternate in time over five repetitions, so the load of a busy machine weighs on both.
const bool k_interleaved = plx::bench::interleave_repetitions(5);

const int k_packages = plx::bench::sized(4, 2);
const std::size_t k_package_size = plx::bench::sized<std::size_t>(50u << 20, 256u << 10);
struct served_release {
  std::wstring setup;                              // the setup folder, naming the server in servers.def
  std::unique_ptr<plx::testing::net::update_server> server;
  std::filesystem::path folder;                    // the release tree on the host
  std::vector<plx::mervik::PackageRecord> records;  // the latest record of each package
  std::int64_t bytes = 0;                           // what one update fetches
  // The fair side's inputs, served beside the release below "/fair/": each unpacked package packed by the
  // standard tool of its packer (zlib-flate, xz in the LZMA alone format) as "<name>.packed", with a detached
  // signature over the unpacked bytes in "<name>.sig"; the key's public half.
  std::vector<std::string> fair_names;
  std::filesystem::path fair_folder;
  std::filesystem::path public_key;
};

// The release: the part "vps" of `k_packages` packages, each one file of noise packed by `packer`.
std::vector<plx::repo::built_file> build(const std::filesystem::path& sources, int packer) {
  plx::repo::release_spec spec;
  spec.product_file = L"prod-vps.vpx";
  plx::repo::part_spec part;
  part.type = L"vps";
  part.name = L"vps";
  part.version = 1;
  std::uint64_t seed = 0xD1B54A32D192ED03ull;
  std::filesystem::create_directories(sources);
  for (int i = 0; i < k_packages; ++i) {
    std::vector<std::uint8_t> bytes(k_package_size);
    plx::bench::fill_noise(bytes, seed);
    const std::filesystem::path source = sources / ("noise" + std::to_string(i) + ".bin");
    plx::bench::write_host_file(source, bytes);
    plx::repo::package_spec package;
    package.name = L"noise" + std::to_wstring(i);
    package.version = 1;
    package.packer = packer;
    package.files.push_back({source, L"noise.bin", 0, 0});
    part.packages.push_back(package);
  }
  spec.parts.push_back(part);
  return plx::repo::build_release(spec);
}

served_release make_release(int packer) {
  plx::bench::attach_machine();
  // As the engine's init does: the processor's features choose the digests' block transforms.
  plx::root::InitCore(1);
  served_release made;
  // The small release of a smoke run in a folder of its own: a folder is built for one size only.
  const std::string kind =
      std::string(packer == plx::mervik::kPackerZlib ? "zlib" : "lzma") + (plx::bench::small_sizes() ? "-small" : "");
  const std::filesystem::path root = plx::platform::current_machine().root() / ("pkg-update-bench-" + kind);
  made.folder = root / "repo";
  made.setup = L"C:\\Bench\\Setup-" + plx::platform::from_utf8(kind);
  // Packing 200 MiB of noise takes long: a release left by an earlier run is served again.
  if (!std::filesystem::exists(root / "built")) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(made.folder);
    for (const auto& file : build(root / "src", packer)) {
      plx::sign::write_all((made.folder / file.name).string(), file.bytes);
    }
    std::filesystem::remove_all(root / "src");
    plx::bench::write_host_file(root / "built", {});
  }
  namespace durable = plx::bench::durable;
  made.fair_folder = root / "fair";
  made.public_key = made.fair_folder / "key.pub";
  const bool fair_built = std::filesystem::exists(made.fair_folder / "built");
  if (!fair_built) {
    std::filesystem::remove_all(made.fair_folder);
    std::filesystem::create_directories(made.fair_folder);
    durable::prepare("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " +
                     durable::q(root / "fair-key.pem") + " 2>/dev/null && openssl pkey -in " +
                     durable::q(root / "fair-key.pem") + " -pubout -out " + durable::q(made.public_key));
  }
  for (int i = 0; i < k_packages; ++i) {
    const std::wstring name = L"noise" + std::to_wstring(i);
    std::vector<std::uint8_t> package =
        plx::sign::read_all((made.folder / plx::mervik::MakePackageFileName(name, 1)).string());
    made.bytes += std::int64_t(package.size());
    // The record holds the unpacked package's signature: the 64 bytes before its footer's tag.
    plx::mervik::UnpackBufferInPlace(package);
    const std::string fair_name = plx::platform::to_utf8(name);
    made.fair_names.push_back(fair_name);
    if (!fair_built) {
      const std::filesystem::path unpacked = made.fair_folder / (fair_name + ".unpacked");
      plx::bench::write_host_file(unpacked, package);
      // LZMA alone, as the engine's packages: xz's own format would store the noise in raw chunks, which
      // decode at copying speed.
      const std::string packing =
          packer == plx::mervik::kPackerZlib ? "zlib-flate -compress=9" : "xz --format=lzma -6 -c";
      durable::prepare(packing + " < " + durable::q(unpacked) + " > " +
                       durable::q(made.fair_folder / (fair_name + ".packed")));
      durable::prepare("openssl dgst -sha256 -sign " + durable::q(root / "fair-key.pem") + " -out " +
                       durable::q(made.fair_folder / (fair_name + ".sig")) + " " + durable::q(unpacked));
      std::filesystem::remove(unpacked);
    }
    plx::mervik::PackageRecord record{name, {{1, std::uint32_t(package.size())}}, {}};
    std::copy(package.end() - 72, package.end() - 8, record.signature.begin());
    made.records.push_back(record);
  }
  if (!fair_built) plx::bench::write_host_file(made.fair_folder / "built", {});
  made.server = std::make_unique<plx::testing::net::update_server>();
  made.server->serve_folder("/repo/", made.folder);
  made.server->serve_folder("/fair/", made.fair_folder);
  plx::files::create_directories(made.setup);
  const std::string spec = "[servers]\ncount=1\n[server0]\nprogram " + made.server->url("/repo") + "\nvps " +
                           made.server->url("/repo") + "\n";
  for (const auto& f : plx::repo::build_server_definitions(spec)) {
    const std::wstring path = made.setup + L"\\" + f.name;
    plx::files::set_file_content(path, f.bytes.data(), f.bytes.size(), plx::files::content_create_always);
  }
  return made;
}

const served_release& the_release(int packer) {
  static std::map<int, served_release> releases;
  auto found = releases.find(packer);
  if (found == releases.end()) found = releases.emplace(packer, make_release(packer)).first;
  return found->second;
}

void remove_packages(const served_release& release) {
  for (const auto& record : release.records) {
    DeleteFileW((release.setup + L"\\" + plx::mervik::MakePackageFileName(record.name, 1)).c_str());
  }
}

void update_parts(benchmark::State& state, int packer) {
  using namespace plx::mervik;
  const served_release& release = the_release(packer);
  testing::RecordingCallbacks callbacks;
  MervikState run_state;
  // The server's address is a literal, known without a resolution, as the download benchmarks tell their
  // wrapper: left to find that out, the first update's resolution fails and waits twice for 5 s.
  auto downloads = std::make_shared<plx::downloader::DldWrapper>();
  downloads->typeMemory[L"vps"] = plx::downloader::DldWrapper::TypeMemory{true, false, plx::downloader::DldWrapper::kCurlIPv4};
  PkgEngine engine(run_state, &callbacks, downloads);
  engine.SetSetupDir(release.setup.c_str());
  PartInfo* part = engine.FindOrCreatePart(L"vps");
  part->folder = release.setup;
  part->latest.type = L"vps";
  part->latest.name = L"vps";
  part->latest.version = 1;
  for (const auto& record : release.records) {
    part->latest_packages.push_back(record.name);
    PackageInfo* package = engine.FindOrCreatePackage(record.name);
    package->folder = release.setup;
    package->current = 1;
    package->latest = record;
  }
  PartRequest request;
  request.partTypes = {L"vps"};
  const auto update = [&] { return engine.UpdateParts({}, request, {}); };
  // One untimed update first: the first transfers of a process start libcurl and grow the heap.
  remove_packages(release);
  if (const std::uint32_t code = update()) {
    state.SkipWithError(("the first update failed: " + std::to_string(code)).c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    remove_packages(release);
    state.ResumeTiming();
    if (const std::uint32_t code = update()) {
      state.SkipWithError(("the update failed: " + std::to_string(code)).c_str());
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * release.bytes);
}

void curl_fetch(benchmark::State& state, int packer) {
  const served_release& release = the_release(packer);
  const std::filesystem::path out = release.folder.parent_path() / "curl";
  std::filesystem::create_directories(out);
  std::string command = "curl -s";
  for (const auto& record : release.records) {
    const std::string name = plx::platform::to_utf8(plx::mervik::MakePackageFileName(record.name, 1));
    command += " -o '" + (out / name).string() + "' '" + release.server->url("/repo/" + name) + "'";
  }
  // The outputs go before every run, as the engine's side removes its packages: writing over its own files
  // would make the reference free their blocks first.
  plx::bench::run_reference_command(state, command, release.bytes, [out] {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
  });
}

// The package update's durable work done by Debian's tools on the same bytes.
void fair_update(benchmark::State& state, int packer) {
  namespace durable = plx::bench::durable;
  using durable::q;
  const served_release& release = the_release(packer);
  const std::filesystem::path out = release.folder.parent_path() / "fair-setup";
  const std::string unpacking =
      packer == plx::mervik::kPackerZlib ? "zlib-flate -uncompress" : "xz --format=lzma -d -c";
  // One transfer of every package, as the engine fetches them over one connection.
  std::string command = std::string(durable::k_shell_start) + "curl -s";
  for (const std::string& name : release.fair_names) {
    command += " -o " + q(out / (name + ".packed")) + " '" + release.server->url("/fair/" + name + ".packed") + "'";
  }
  command += "; ";
  for (const std::string& name : release.fair_names) {
    const std::filesystem::path unpacked = out / (name + ".tmp");
    // Unpacked beside the download, its signature checked over the unpacked bytes, flushed and renamed over
    // the download.
    command += unpacking + " < " + q(out / (name + ".packed")) + " > " + q(unpacked) + "; " +
               "openssl dgst -sha256 -verify " + q(release.public_key) + " -signature " +
               q(release.fair_folder / (name + ".sig")) + " " + q(unpacked) + " > /dev/null; sync " + q(unpacked) +
               "; mv " + q(unpacked) + " " + q(out / (name + ".packed")) + "; ";
  }
  command += "sync " + q(out);
  plx::bench::run_reference_command(state, command, release.bytes, [out] {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
  });
}

void BM_UpdateParts_ours(benchmark::State& state) { update_parts(state, plx::mervik::kPackerLzma); }
BENCHMARK(BM_UpdateParts_ours)->Name("update_parts_200MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_UpdateParts_reference(benchmark::State& state) { curl_fetch(state, plx::mervik::kPackerLzma); }
BENCHMARK(BM_UpdateParts_reference)->Name("update_parts_200MiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateParts_fair(benchmark::State& state) { fair_update(state, plx::mervik::kPackerLzma); }
BENCHMARK(BM_UpdateParts_fair)->Name("update_parts_200MiB/fair")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdatePartsZlib_ours(benchmark::State& state) { update_parts(state, plx::mervik::kPackerZlib); }
BENCHMARK(BM_UpdatePartsZlib_ours)->Name("update_parts_200MiB_zlib/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_UpdatePartsZlib_reference(benchmark::State& state) { curl_fetch(state, plx::mervik::kPackerZlib); }
BENCHMARK(BM_UpdatePartsZlib_reference)
    ->Name("update_parts_200MiB_zlib/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_UpdatePartsZlib_fair(benchmark::State& state) { fair_update(state, plx::mervik::kPackerZlib); }
BENCHMARK(BM_UpdatePartsZlib_fair)->Name("update_parts_200MiB_zlib/fair")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
