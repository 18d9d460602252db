// The program's update of a 200 MiB product from v1 to v2 by diffs from the local update server (the real
// program with the engine, on a machine of its own, the server in this process on 127.0.0.1), in rows of 1 %,
// 10 % and 50 % of the product's 100 files changed. Against the fair side, Debian's tools doing the update's
// durable work (below), and against `curl` fetching the same diff file, `bspatch` of each changed file and
// `cp` of the results into place, kept for information; in the same run. The product's files are 2 MiB each;
// v2 changes a byte in every 64 KiB of the changed ones (BSDIFF40 entries) and keeps the others; the packages
// are zlib-packed noise. Before each of our runs the machine's drive and registry are put back to v1 (not
// timed). Each run of ours is a whole run of the program: descriptions, the package diff applied to the
// 200 MiB package, the changed files extracted and committed. Each row lives in a folder of its own, removed
// when the run ends.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_data.h"
#include "bench/support/bench_size.h"
#include "bench/support/durable_steps.h"
#include "bench/support/interleaved.h"
#include "bench/support/reference_command.h"
#include "bench/support/row_sides.h"
#include "bench/support/run_folder.h"
#include "engine/operations/tests/update_release_files.h"
#include "platform/services/devices/devices.h"
#include "platform/machine/machine.h"
#include "platform/volumes/usn_journal.h"
#include "platform/windows.h"
#include "tests/support/network/update_server.h"

namespace {

// The two sides alternate in time over five repetitions, so the load of a busy machine weighs on both.
const bool k_interleaved = plx::bench::interleave_repetitions(5);

using plx::mervik::testing::ProgramFile;
using plx::mervik::testing::Release;
namespace fs = std::filesystem;

const int k_files = plx::bench::sized(100, 4);
const std::size_t k_file_size = plx::bench::sized<std::size_t>(2u << 20, 64u << 10);
const std::int64_t k_product = k_files * std::int64_t(k_file_size);

// How many files a row of `percent` changes: at least one.
int changed_files(int percent) { return std::max(1, k_files * percent / 100); }

struct prepared {
  // First, so that it goes last: the server and the rest are gone before their folder is removed.
  plx::bench::run_folder folder{"dorad-update-bench"};
  fs::path root;      // the folder of the machine and the reference side
  fs::path snapshot;  // its drive C and registry with v1 installed
  fs::path reference;  // the reference side's folder: old files, patches, results
  std::unique_ptr<plx::testing::net::update_server> server;
  std::string diff_url;
  // The fair side: the installed files and package of v1 (tars as `tar -c --format=gnu` writes them), the
  // signature of v2's package, the digests of v2's changed files, where each changed member's data starts.
  fs::path fair;
  std::vector<std::string> changed;
  std::vector<std::uint64_t> changed_offsets;
};

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string shell_quoted(const fs::path& path) { return "'" + path.string() + "'"; }

DWORD run_program(const std::wstring& options) {
  std::wstring command = L"\"C:\\Program Files\\Dorad\\mervik.exe\" " + options;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return ~0u;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = ~0u;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return code;
}

// Drive C keeps a change journal, as a Windows system drive does, so that the installation's USN cache holds
// the packages it checked (on a drive without one the first query only creates it).
bool activate_change_journal() {
  const HANDLE volume = CreateFileW(L"\\\\.\\C:", FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return false;
  CREATE_USN_JOURNAL_DATA create{32u << 20, 4u << 20};
  DWORD returned = 0;
  const bool created =
      DeviceIoControl(volume, FSCTL_CREATE_USN_JOURNAL, &create, sizeof create, nullptr, 0, &returned, nullptr) != FALSE;
  CloseHandle(volume);
  return created;
}

// v1: the first `changed` files are the ones v2 changes.
Release first_release(int changed) {
  Release release{2001, 0x21, {}, {}};
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < k_files; ++i) {
    const bool changes = i < changed;
    ProgramFile file{(changes ? "changed" : "kept") + std::to_string(i) + ".bin", changes ? 0x80000u /* DIFFBS */ : 0u,
                     std::vector<std::uint8_t>(k_file_size)};
    plx::bench::fill_noise(file.content, seed);
    release.files.push_back(std::move(file));
  }
  return release;
}

Release second_release(const Release& first) {
  Release next = first;
  next.build = 2002;
  next.package = 0x22;
  for (ProgramFile& file : next.files) {
    if (file.kinds == 0) continue;
    for (std::size_t at = 4096; at < file.content.size(); at += 65536) file.content[at] ^= 0x5A;
  }
  return next;
}

// The fair side's inputs, from the same files (bsdiff's patches are the reference's).
bool prepare_fair(prepared& made, const Release& first, const Release& second) {
  namespace durable = plx::bench::durable;
  using durable::q;
  made.fair = made.reference / "fair";
  const fs::path v1 = made.fair / "v1";
  const fs::path v2 = made.fair / "v2";
  fs::create_directories(v1);
  fs::create_directories(v2);
  std::vector<std::string> names;
  std::vector<std::uint64_t> sizes;
  for (std::size_t i = 0; i < first.files.size(); ++i) {
    names.push_back(first.files[i].name);
    sizes.push_back(first.files[i].content.size());
    plx::bench::write_host_file(v1 / first.files[i].name, first.files[i].content);
    plx::bench::write_host_file(v2 / second.files[i].name, second.files[i].content);
  }
  const std::vector<std::uint64_t> offsets = durable::tar_data_offsets(sizes);
  for (std::size_t i = 0; i < first.files.size(); ++i) {
    if (first.files[i].kinds == 0) continue;
    made.changed.push_back(first.files[i].name);
    made.changed_offsets.push_back(offsets[i]);
  }
  try {
    durable::make_package_inputs(v1, names, made.fair / "v1-package", false);
    const durable::package_inputs next = durable::make_package_inputs(v2, names, made.fair / "v2-package", false);
    durable::prepare("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + q(made.fair / "key.pem") +
                     " 2>/dev/null && openssl pkey -in " + q(made.fair / "key.pem") + " -pubout -out " +
                     q(made.fair / "key.pub") + " && openssl dgst -sha256 -sign " + q(made.fair / "key.pem") +
                     " -out " + q(made.fair / "v2.sig") + " " + q(next.tar));
    durable::prepare("grep ' changed' " + q(next.digests) + " > " + q(made.fair / "changed.md5"));
    durable::prepare("rm -rf " + q(v2) + " " + q(next.tar) + " && mv " + q(v1) + " " + q(made.fair / "installed"));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::unique_ptr<prepared> prepare(int changed) {
  // A failed preparation removes its folder with `made`.
  auto made = std::make_unique<prepared>();
  if (!made->folder.made()) return nullptr;
  made->root = made->folder.path();
  plx::platform::machine_profile profile;
  profile.user_is_admin = true;
  profile.elevated = true;
  profile.secure_boot = true;
  profile.time_scale = 50;
  profile.document["devices"]["plxSP"]["0xB2D600CC"] = "01000000";
  if (!plx::platform::create_machine(made->root / "machine", profile)) return nullptr;
  plx::platform::attach_machine(made->root / "machine");
  if (!activate_change_journal()) return nullptr;
  const fs::path drive_c = made->root / "machine" / "drive_c";
  const fs::path programs = drive_c / "Program Files" / "Dorad";
  fs::create_directories(programs);
  fs::create_symlink(PLX_BENCH_HOST_PROGRAM, programs / "mervik.exe");
  fs::create_symlink(PLX_BENCH_ENGINE, programs / "Mervik.dll");
  fs::create_symlink(PLX_BENCH_BLOCKER, programs / "haltrun.exe");

  made->server = std::make_unique<plx::testing::net::update_server>();
  plx::mervik::testing::ReleaseWriter writer(drive_c, made->server->url("/repo"), plx::mervik::kPackerZlib);
  const Release first = first_release(changed);
  for (const auto& file : writer.BuildReleases(first, "Sfx")) writer.Write("V1/" + plx::platform::to_utf8(file.name), file.bytes);
  if (run_program(L"/sfx /silent /sfxstorage:C:\\Sfx /skip_secure_boot_check") != 0) return nullptr;
  const Release second = second_release(first);
  writer.BuildReleases(second, "Server", &first, "V1");
  made->server->serve_folder("/repo/", drive_c / "Server");
  made->diff_url = made->server->url("/repo/program_files-21-22.vpx");

  made->snapshot = made->root / "v1";
  fs::create_directories(made->snapshot);
  // The registry store with its write-ahead log, which holds what the installation wrote last.
  if (!run("cp -a " + shell_quoted(drive_c) + " " + shell_quoted(made->root / "machine") + "/registry.db* " +
           shell_quoted(made->snapshot))) {
    return nullptr;
  }
  // The reference: the changed files of v1, their BSDIFF40 patches to v2, and the place the results go.
  made->reference = made->root / "reference";
  fs::create_directories(made->reference / "place");
  for (std::size_t i = 0; i < first.files.size(); ++i) {
    if (first.files[i].kinds == 0) continue;
    const fs::path old_file = made->reference / (first.files[i].name + ".old");
    const fs::path new_file = made->reference / (first.files[i].name + ".new");
    plx::bench::write_host_file(old_file, first.files[i].content);
    plx::bench::write_host_file(new_file, second.files[i].content);
    if (!run("bsdiff " + shell_quoted(old_file) + " " + shell_quoted(new_file) + " " +
             shell_quoted(made->reference / (first.files[i].name + ".patch")))) {
      return nullptr;
    }
  }
  if (!prepare_fair(*made, first, second)) return nullptr;
  return made;
}

// The row's preparation, made once; the row's machine attached.
prepared* the_setup(int changed) {
  static std::map<int, std::unique_ptr<prepared>> made;
  auto found = made.find(changed);
  if (found == made.end()) found = made.emplace(changed, prepare(changed)).first;
  if (found->second) plx::platform::attach_machine(found->second->root / "machine");
  return found->second.get();
}

// The machine back at v1: its drive C and registry as the installation left them.
bool restore(const prepared& setup) {
  const fs::path machine = setup.root / "machine";
  return run("rm -rf " + shell_quoted(machine / "drive_c") + " " + shell_quoted(machine) + "/registry.db* && cp -a " +
             shell_quoted(setup.snapshot / "drive_c") + " " + shell_quoted(setup.snapshot) + "/registry.db* " +
             shell_quoted(machine));
}

void update_ours(benchmark::State& state, int changed) {
  prepared* setup = the_setup(changed);
  if (!setup) {
    state.SkipWithError("the product could not be installed");
    return;
  }
  // One untimed update first: the preparation's installation leaves the update's own pages and files cold.
  if (!restore(*setup) || run_program(L"/instop:update_program /silent") != 0) {
    state.SkipWithError("the untimed first update failed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (!restore(*setup)) {
      state.SkipWithError("the machine could not be put back to v1");
      break;
    }
    state.ResumeTiming();
    if (const DWORD code = run_program(L"/instop:update_program /silent"); code != 0) {
      state.SkipWithError(("the update ended with " + std::to_string(code)).c_str());
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * k_product);
}

void update_copy(benchmark::State& state, int changed) {
  prepared* setup = the_setup(changed);
  if (!setup) {
    state.SkipWithError("the product could not be installed");
    return;
  }
  std::string command = "curl -s -o " + shell_quoted(setup->reference / "diff.vpx") + " '" + setup->diff_url + "'";
  for (const std::string& name : setup->changed) {
    const fs::path base = setup->reference / name;
    command += " && bspatch " + shell_quoted(base.string() + ".old") + " " + shell_quoted(base.string() + ".out") + " " +
               shell_quoted(base.string() + ".patch") + " && cp " + shell_quoted(base.string() + ".out") + " " +
               shell_quoted(setup->reference / "place" / name);
  }
  plx::bench::run_reference_command(state, command, k_product);
}

// The update's durable work done by Debian's tools.
void update_fair(benchmark::State& state, int changed) {
  namespace durable = plx::bench::durable;
  using durable::q;
  prepared* setup = the_setup(changed);
  if (!setup) {
    state.SkipWithError("the product could not be installed");
    return;
  }
  const fs::path& fair = setup->fair;
  const fs::path package = fair / "setup" / "package.tar";
  const fs::path rebuilt = fair / "setup" / "package.new";
  const fs::path work = fair / "work";
  // The files the engine fetched: the package diff.
  std::string command =
      std::string(durable::k_shell_start) + "curl -s -o " + q(work / "diff.vpx") + " '" + setup->diff_url + "'; ";
  // The package rebuilt from the installed one: copied, each changed member patched into place, flushed,
  // its signature checked, renamed.
  command += "cp " + q(package) + " " + q(rebuilt.string() + ".tmp") + "; ";
  for (std::size_t i = 0; i < setup->changed.size(); ++i) {
    const std::string& name = setup->changed[i];
    command += "tar -x -O -f " + q(package) + " '" + name + "' > " + q(work / (name + ".old")) + "; bspatch " +
               q(work / (name + ".old")) + " " + q(work / (name + ".new")) + " " +
               q(setup->reference / (name + ".patch")) + "; dd if=" + q(work / (name + ".new")) + " of=" +
               q(rebuilt.string() + ".tmp") + " bs=512 seek=" + std::to_string(setup->changed_offsets[i] / 512) +
               " conv=notrunc status=none; ";
  }
  command += "sync " + q(rebuilt.string() + ".tmp") + "; openssl dgst -sha256 -verify " + q(fair / "key.pub") +
             " -signature " + q(fair / "v2.sig") + " " + q(rebuilt.string() + ".tmp") + " > /dev/null; mv " +
             q(rebuilt.string() + ".tmp") + " " + q(rebuilt) + "; sync " + q(fair / "setup") + "; ";
  // The "already present" test: the digest of every installed file.
  command += "(cd " + q(fair / "installed") + " && md5sum -- * > " + q(work / "present.md5") + "); ";
  // The changed files staged, checked, flushed, moved; the old package deleted.
  command += "(" + durable::staged_commit(rebuilt, fair / "changed.md5", fair / "installed", setup->changed) +
             "); rm " + q(package) + "; sync " + q(fair / "setup") + "; ";
  // The run's small saves: the update's run renames 28 small files it wrote over their targets (strace -f
  // -e trace=rename over one run, beside the file moves, the downloads and the machine's own files).
  command += "(" + durable::small_saves(fair / "setup", 28) + ")";
  plx::bench::run_reference_command(state, command, k_product, [setup, fair, package, work] {
    durable::prepare("rm -rf " + q(fair / "setup") + " " + q(work) + " " + q(fair / "installed.stage") +
                     " && mkdir -p " + q(fair / "setup") + " " + q(work) + " && cp " +
                     q(fair / "v1-package" / "package.tar") + " " + q(package));
    for (const std::string& name : setup->changed) {
      durable::prepare("cp " + q(setup->reference / (name + ".old")) + " " + q(fair / "installed" / name));
    }
  });
}
const bool k_registered = [] {
  for (const int percent : {1, 10, 50}) {
    const int changed = changed_files(percent);
    plx::bench::register_row(
        "update_program_200MiB_" + std::to_string(percent) + "pct",
        [changed](benchmark::State& s) { update_ours(s, changed); },
        [changed](benchmark::State& s) { update_fair(s, changed); },
        [changed](benchmark::State& s) { update_copy(s, changed); });
  }
  return true;
}();

}  // namespace
