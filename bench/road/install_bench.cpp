// The silent installation of a 200 MiB product of 1,000 files (five of 20 MiB, the rest of about 100 KiB)
// as the stub starts it: the host program with the engine from the unpacked container, on a fresh machine;
// against `cp -r` of the same files into a folder of the same drive. The release is the end-to-end one
// (setup, program, vps and vusk2 parts, signed definition files) with the program's files replaced by the
// bench's, packed with zlib (the LZMA decoder alone would be the whole measure). Each run of ours gets its
// own fresh machine with the container unpacked into C:\Sfx, made untimed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "bench/support/interleaved.h"
#include "bench/support/reference_command.h"
#include "packages/formats/data_packer.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/sha256_hex.h"
#include "tools/repo/release_builder.h"
#include "tools/sign/host_files.h"

namespace {

// The two sides alternate in time over five repetitions, so the load of a busy machine weighs on both.
const bool k_interleaved = plx::bench::interleave_repetitions(5);

namespace fs = std::filesystem;

const int kFiles = plx::bench::sized(1000, 20);
const int kLargeFiles = plx::bench::sized(5, 2);
const std::size_t kLargeSize = plx::bench::sized<std::size_t>(20 * 1024 * 1024, 128 * 1024);
const std::size_t kTotal = plx::bench::sized<std::size_t>(200 * 1024 * 1024, 512 * 1024);
const std::size_t kSmallSize = (kTotal - kLargeFiles * kLargeSize) / (kFiles - kLargeFiles);
constexpr const char* kPrograms[] = {"mervik.exe", "Mervik.dll", "haltrun.exe"};
// What the stub passes for a silent self-extracting start, with its extraction folder.
constexpr const wchar_t* kCommand = L"\"C:\\Program Files\\Dorad\\mervik.exe\" /sfx /silent /sfxstorage:C:\\Sfx";

std::string Name(int i) { return "f" + std::to_string(i) + ".bin"; }
std::size_t SizeOf(int i) { return i < kLargeFiles ? kLargeSize : kSmallSize; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// "{sha256:NAME}" replaced by the SHA-256 of NAME in `folder`, as the end-to-end release is prepared.
std::string WithDigests(std::string script, const fs::path& folder) {
  static const std::regex placeholder("\\{sha256:([^}]*)\\}");
  std::smatch match;
  while (std::regex_search(script, match, placeholder)) {
    script.replace(match.position(0), match.length(0), plx::testing::Sha256Hex(plx::sign::read_all((folder / match[1].str()).string())));
  }
  return script;
}

// The program part: the bench's files in one group, installed below %ROPATH%, and the release's registry
// values.
std::string ProgramScript(const fs::path& folder) {
  std::string files;
  for (int i = 0; i < kFiles; ++i) {
    files += "<file extract_file_order='10' delete_path_order='80'><dest>%ROPATH%\\" + Name(i) + "</dest><sha-256>" +
             plx::testing::Sha256Hex(plx::sign::read_all((folder / Name(i)).string())) + "</sha-256></file>\n";
  }
  return "<products><pkg-defs><pkg name='program_core'><group name='qis_core'/></pkg></pkg-defs>\n"
         "<part-defs><part type='program'><pkg-list><pkg name='program_core'/></pkg-list>\n"
         "<action-list op='install'>\n"
         "<registry-set-value order='2'><root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Dorad Software\\Dorad</key>"
         "<name>ProgramFolder</name><value-string-expand>%ROPATH%</value-string-expand></registry-set-value>\n"
         "<registry-set-value order='2'><root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Dorad Software\\Dorad</key>"
         "<name>DataFolder</name><value-string-expand>%RWPATH%</value-string-expand></registry-set-value>\n"
         "<commit-extracted-files order='50'><important>true</important></commit-extracted-files>\n"
         "</action-list></part></part-defs>\n"
         "<group-defs><group name='qis_core'><file-defs>\n" + files + "</file-defs></group></group-defs></products>\n";
}

struct Release {
  fs::path sources;                  // the product's files, for the reference
  std::vector<std::uint8_t> container;
};

// Beside the bench machine; the fresh machines are made inside it.
const fs::path& Work() {
  static const fs::path work = [] {
    plx::bench::attach_machine();
    return plx::platform::current_machine().root().parent_path() / "install-bench";
  }();
  return work;
}

// Built once per program: the sources in the bench's folder beside the machine, the release's container.
const Release& TheRelease() {
  static const Release release = [] {
    plx::bench::attach_machine();
    Release built;
    const fs::path work = Work();
    const fs::path src = work / "src";
    built.sources = work / "product";
    fs::remove_all(work);
    fs::create_directories(src);
    fs::create_directories(built.sources);
    const fs::path e2e = fs::path(PLX_SOURCE_DIR) / "tests/e2e/release";
    for (const char* name : {"notes.txt", "defs.dat", "vusk2.dat"}) fs::copy_file(e2e / "src" / name, src / name);
    for (const char* name : {"setup.xml", "vps.xml", "vusk2.xml"}) {
      WriteText(src / name, WithDigests(ReadText(e2e / name), src));
    }
    std::mt19937_64 random(56);
    std::string listed;
    for (int i = 0; i < kFiles; ++i) {
      std::vector<std::uint8_t> bytes(SizeOf(i));
      for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, 8);
      }
      plx::sign::write_all((built.sources / Name(i)).string(), bytes);
      listed += "file " + (built.sources / Name(i)).string() + " %ROPATH%\\" + Name(i) + "\n";
    }
    WriteText(src / "program.xml", ProgramScript(built.sources));
    // The end-to-end version 1 with the program's packages replaced by the bench's one.
    const std::string text =
        "part setup stp 0x190307D0\nscript setup.xml\npackage setup_files 1\nfile notes.txt %SETUPPATH%\\notes.txt\n\n"
        "part program prg 0x190307D0\nscript program.xml\npackage program_core 0x21\n" + listed + "\n"
        "product prod-vps.vpx\npart vps vps 0x1700\nscript vps.xml\npackage vps_files 1\n"
        "file defs.dat %ROPATH%\\vps\\defs.dat\npart vusk2 vusk2 0x10\nscript vusk2.xml\npackage vusk2_files 1\n"
        "file vusk2.dat %ROPATH%\\vusk2\\vusk2.dat\n\n"
        // Nothing listens there: the installation needs no server.
        "servers\nconfig config.def Mervik CancelableInstall=0\nconfig config.ini Release Version=1\n";
    WriteText(src / "release.txt", text);
    plx::repo::release_tree tree = plx::repo::parse_release_tree(src / "release.txt");
    tree.servers_url = "https://127.0.0.1:9/";
    for (auto& product : tree.products) {
      for (auto& part : product.parts) {
        for (auto& package : part.packages) {
          if (package.name == L"program_core") package.packer = plx::mervik::kPackerZlib;
        }
      }
    }
    built.container = plx::repo::build_container(plx::repo::build_release_tree(tree));
    return built;
  }();
  return release;
}

// A fresh machine as the end-to-end runs make it, attached to this process, with the container unpacked
// into C:\Sfx and the programs where the stub starts them.
void FreshMachine(const Release& release, int number) {
  static fs::path previous;
  const fs::path root = Work() / ("machine-" + std::to_string(number));
  fs::remove_all(root);
  plx::platform::machine_profile profile;
  profile.time_scale = 1000;
  profile.secure_boot = false;
  profile.document["devices"]["plxSP"]["0xB2D600CC"] = "01000000";
  plx::platform::attach_machine(root, &profile);
  if (!previous.empty()) fs::remove_all(previous);
  previous = root;
  const fs::path programs = plx::platform::current_machine().root() / "drive_c/Program Files/Dorad";
  fs::create_directories(programs);
  for (const char* program : kPrograms) fs::create_symlink(fs::path(PLX_BENCH_BINARY_DIR) / program, programs / program);
  plx::repo::unpack_container(release.container, L"C:\\Sfx");
}

DWORD RunInstallation() {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring command = kCommand;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return GetLastError();
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

void BM_install_ours(benchmark::State& state) {
  const Release& release = TheRelease();
  // Counted across repetitions: a number used again would name the machine the last repetition left, which
  // FreshMachine deletes as the previous one after attaching it.
  static int number = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshMachine(release, ++number);
    state.ResumeTiming();
    if (const DWORD code = RunInstallation(); code != 0) {
      state.SkipWithError(("the installation ended with " + std::to_string(code)).c_str());
      return;
    }
  }
  const fs::path last = plx::platform::current_machine().root() / "drive_c/Program Files/Dorad Software/Dorad" /
                        Name(kFiles - 1);
  if (!fs::exists(last)) state.SkipWithError("the product's files are not installed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kTotal);
}

void BM_install_reference(benchmark::State& state) {
  const Release& release = TheRelease();
  const fs::path copy = plx::platform::current_machine().root() / "drive_c/InstallCopy";
  const std::string command = "cp -r '" + release.sources.string() + "' '" + copy.string() + "'";
  plx::bench::run_reference_command(state, command, static_cast<std::int64_t>(kTotal), [copy] { fs::remove_all(copy); });
}

}  // namespace

BENCHMARK(BM_install_ours)->Name("install_200MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_install_reference)->Name("install_200MiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
