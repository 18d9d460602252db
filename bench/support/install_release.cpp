// The installation benchmarks' product and machines (see install_release.h).
#include "bench/support/install_release.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "packages/formats/data_packer.h"
#include "platform/base/wide.h"
#include "platform/machine/machine.h"
#include "tests/support/sha256_hex.h"
#include "tools/repo/release_builder.h"
#include "tools/sign/host_files.h"

namespace plx::bench::install {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
const int kLargeFiles = plx::bench::sized(5, 2);
constexpr const char* kPrograms[] = {"mervik.exe", "Mervik.dll", "haltrun.exe"};
constexpr wchar_t kProgram[] = L"\"C:\\Program Files\\Dorad\\mervik.exe\" ";

std::size_t LargeSize(const Shape& shape) { return shape.total / 10; }
std::size_t SizeOf(const Shape& shape, int i) {
  if (i < kLargeFiles) return LargeSize(shape);
  return (shape.total - kLargeFiles * LargeSize(shape)) / (shape.files - kLargeFiles);
}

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
std::string ProgramScript(const fs::path& folder, int count) {
  std::string files;
  for (int i = 0; i < count; ++i) {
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

}  // namespace

Shape MakeShape(int files, std::size_t mib) {
  Shape shape{plx::bench::sized(files, 20), plx::bench::sized<std::size_t>(mib * kMiB, 512 * 1024), {}};
  shape.name = std::to_string(files) + "files_" + std::to_string(mib) + "MiB";
  return shape;
}


std::string Name(int i) { return "f" + std::to_string(i) + ".bin"; }
std::size_t TotalOf(const Shape& shape) {
  std::size_t total = 0;
  for (int i = 0; i < shape.files; ++i) total += SizeOf(shape, i);
  return total;
}


const fs::path& Work() {
  static const fs::path work = [] {
    plx::bench::attach_machine();
    return plx::platform::current_machine().root().parent_path() / "install-bench";
  }();
  return work;
}

const Release& TheRelease(const Shape& shape) {
  static std::map<std::string, Release> releases;
  if (const auto it = releases.find(shape.name); it != releases.end()) return it->second;
  {
    plx::bench::attach_machine();
    Release built;
    const fs::path work = Work() / shape.name;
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
    std::vector<std::string> names;
    for (int i = 0; i < shape.files; ++i) {
      names.push_back(Name(i));
      std::vector<std::uint8_t> bytes(SizeOf(shape, i));
      for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, 8);
      }
      plx::sign::write_all((built.sources / Name(i)).string(), bytes);
      listed += "file " + (built.sources / Name(i)).string() + " %ROPATH%\\" + Name(i) + "\n";
    }
    WriteText(src / "program.xml", ProgramScript(built.sources, shape.files));
    // The end-to-end version 1 with the program's packages replaced by the bench's one.
    const std::string text =
        "part setup stp 0x190307D0\nscript setup.xml\npackage setup_files 1\nfile notes.txt %SETUPPATH%\\notes.txt\n\n"
        "part program prg 0x190307D0\nscript program.xml\npackage program_core 0x21\n" + listed + "\n"
        "product prod-vps.vpx\npart vps vps 0x1700\nscript vps.xml\npackage vps_files 1\n"
        "file defs.dat %ROPATH%\\vps\\defs.dat\npart vusk2 vusk2 0x10\nscript vusk2.xml\npackage vusk2_files 1\n"
        "file vusk2.dat %ROPATH%\\vusk2\\vusk2.dat\n\n"
        // Nothing listens there: the installation needs no server.
        "servers\nconfig config.def Mervik CancelableInstall=0\nconfig config.ini Release Version=1\n"
        // Nor for the intro's remote offer of a run with the setup window: its frame stays empty.
        "config config.def Mervik.Urls IpmServer=127.0.0.1:9/ipm/?\n";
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
    built.package = plx::bench::durable::make_package_inputs(built.sources, names, work / "fair-inputs", true);
    return releases.emplace(shape.name, std::move(built)).first->second;
  }
}

void FreshMachine(const Release& release, int number, const std::vector<std::string>& more) {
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
  for (const std::string& program : more) fs::create_symlink(fs::path(PLX_BENCH_BINARY_DIR) / program, programs / program);
  plx::repo::unpack_container(release.container, L"C:\\Sfx");
}


bool ProductInstalled(const Shape& shape) {
  return fs::exists(plx::platform::current_machine().root() / "drive_c/Program Files/Dorad Software/Dorad" /
                    Name(shape.files - 1));
}

PROCESS_INFORMATION StartInstallation(const std::wstring& options) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring command = kProgram + options;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return PROCESS_INFORMATION{};
  }
  return process;
}

DWORD EndOf(PROCESS_INFORMATION& process) {
  if (!process.hProcess) return DWORD(-1);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  process = PROCESS_INFORMATION{};
  return code;
}

}  // namespace plx::bench::install
