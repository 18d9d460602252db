// The releases of the update's tests and benchmark: release v1 of the parts setup, program and vps, each
// with an install script (its files below the program folder, a registry value naming the part and its
// release, the setup part recording the product's folders), and release v2, whose program package carries a
// diff from v1: a data file changed through a BSDIFF40 patch, an executable changed through the executable
// filter's diff, a file unchanged, a file added and a file the v2 script removes.
//
// Test tooling; one thread.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "packages/formats/data_packer.h"
#include "platform/base/wide.h"
#include "settings/product_paths/product_paths.h"
#include "tools/exefilter/synthetic_pe.h"
#include "tools/repo/release_builder.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/host_files.h"
#include "tests/support/sha256_hex.h"

namespace plx::mervik::testing {

using bytes = std::vector<std::uint8_t>;

inline constexpr wchar_t kProgramFolder[] = L"C:\\Program Files\\Dorad Software\\Dorad";
inline constexpr wchar_t kSetupFolder[] = L"C:\\Program Files\\Dorad Software\\Dorad\\setup";
inline constexpr wchar_t kDataFolder[] = L"C:\\ProgramData\\Dorad Software\\Dorad";
inline constexpr wchar_t kReleaseKey[] = L"SOFTWARE\\DoradRelease";

// The program part's version of a release (major 25, build `build`; the installer refuses builds up to 1995).
inline std::uint32_t ProgramVersion(std::uint32_t build) { return 0x19030000u | build; }

using ::plx::testing::Sha256Hex;

// One file of the program package: its name below the program folder, how its entry is diffed, its bytes.
struct ProgramFile {
  std::string name;
  std::uint32_t kinds;
  bytes content;
};

struct Release {
  std::uint32_t build;     // the program part's build
  std::uint32_t package;   // the program package's version
  std::vector<ProgramFile> files;
  std::vector<std::string> removed;  // program files the install list deletes
};

// The two releases of the tests.
inline Release FirstRelease() {
  bytes data(64 * 1024);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7919) >> 5);
  return {2001, 0x21,
          {{"data.bin", 0x80000 /* DIFFBS */, data},
           {"tool.exe", 0x4 /* DIFFPE */, exetransform::BuildSyntheticPe(0x8664, 1).bytes},
           {"same.txt", 0, {'s', 'a', 'm', 'e'}},
           {"gone.txt", 0, {'g', 'o', 'n', 'e'}}},
          {}};
}
inline Release SecondRelease() {
  Release next = FirstRelease();
  next.build = 2002;
  next.package = 0x22;
  bytes& data = next.files[0].content;
  for (std::size_t i = 1000; i < 1400; ++i) data[i] ^= 0xA5;
  data.insert(data.end(), 300, 0x42);
  next.files[1].content = exetransform::BuildSyntheticPe(0x8664, 2).bytes;
  next.files.erase(next.files.begin() + 3);
  next.files.push_back({"new.txt", 0, {'n', 'e', 'w'}});
  next.removed = {"gone.txt"};
  return next;
}

// Writes the sources and the built releases below a machine's drive C, the servers of its servers.def at
// `repository` (an URL).
class ReleaseWriter {
 public:
  ReleaseWriter(std::filesystem::path drive_c, std::string repository, int packer = kPackerLzma)
      : drive_c_(std::move(drive_c)), repository_(std::move(repository)), packer_(packer) {}

  std::filesystem::path Host(const std::string& relative) const { return drive_c_ / relative; }

  // A file below drive C, by its host-style relative name.
  void Write(const std::string& host_name, const bytes& content) const {
    const std::filesystem::path path = Host(host_name);
    std::filesystem::create_directories(path.parent_path());
    sign::write_all(path.string(), content);
  }

  // A part whose package holds one text naming the part, its value the registry value named after the part.
  // The setup part also records the product's folders where the next run finds them.
  repo::part_spec SimplePart(const std::wstring& type, const std::wstring& name, std::uint32_t version,
                             const std::string& tag) {
    const std::string t = platform::to_utf8(type);
    const std::string text = "the " + t + " part " + tag;
    const bytes content(text.begin(), text.end());
    const std::string folder = "Src" + tag + "/";
    Write(folder + t + ".txt", content);
    ProgramFile file{t + ".txt", 0, content};
    std::string actions;
    if (type == L"setup") {
      const std::string key = "<root-key>HKEY_LOCAL_MACHINE</root-key><key>" + platform::to_utf8(ProductRegistrySubkey()) +
                              "</key>";
      for (const auto& [value, symbol] : {std::pair{"ProgramFolder", platform::to_utf8(kProgramFolder)},
                                          std::pair{"DataFolder", platform::to_utf8(kDataFolder)},
                                          std::pair{"SetupFolder", platform::to_utf8(kSetupFolder)}}) {
        actions += "<registry-set-value order='3'>" + key + "<name>" + value + "</name><value-string>" + symbol +
                   "</value-string></registry-set-value>";
      }
    }
    return ScriptedPart(type, name, version, folder, {file}, {}, 0x21, text, actions);
  }

  repo::part_spec ScriptedPart(const std::wstring& type, const std::wstring& name, std::uint32_t version,
                               const std::string& folder, const std::vector<ProgramFile>& files,
                               const std::vector<std::string>& removed, std::uint32_t package_version,
                               const std::string& value, const std::string& actions = "") {
    const std::string t = platform::to_utf8(type);
    const std::string key = "<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\DoradRelease</key>";
    std::string deletes;
    for (const std::string& gone : removed) {
      deletes += "<delete-path order='40'><path>%ROPATH%\\" + gone + "</path></delete-path>";
    }
    std::string file_defs;
    int order = 10;
    for (const ProgramFile& f : files) {
      file_defs += "<file extract_file_order='" + std::to_string(order++) + "' delete_path_order='80'><dest>%ROPATH%\\" +
                   f.name + "</dest><sha-256>" + Sha256Hex(f.content) + "</sha-256></file>";
    }
    const std::string script =
        "<products><pkg-defs><pkg name='" + t + "_files'><group name='qis_" + t + "'/></pkg></pkg-defs>"
        "<part-defs><part type='" + t + "'><pkg-list><pkg name='" + t + "_files'/></pkg-list>"
        "<action-list op='install'><registry-set-value order='2'>" + key + "<name>" + t +
        "</name><value-string>" + value + "</value-string></registry-set-value>"
        "<commit-extracted-files order='50'><important>true</important></commit-extracted-files>" + deletes + actions +
        "</action-list><action-list op='uninstall'><registry-delete-value order='1'>" + key + "<name>" + t +
        "</name></registry-delete-value></action-list></part></part-defs><group-defs><group name='qis_" + t +
        "'><file-defs>" + file_defs + "</file-defs></group></group-defs></products>";
    Write(folder + t + ".xml", bytes(script.begin(), script.end()));
    repo::part_spec part;
    part.type = type;
    part.name = name;
    part.version = version;
    part.script = Host(folder + t + ".xml");
    repo::package_spec p;
    p.name = type + L"_files";
    p.version = package_version;
    p.packer = packer_;
    for (const ProgramFile& f : files) {
      Write(folder + f.name, f.content);
      p.files.push_back({Host(folder + f.name), L"%ROPATH%\\" + platform::from_utf8(f.name), f.kinds, 0});
    }
    part.packages.push_back(p);
    return part;
  }

  // The program release and the definitions release of `release`, built into host folder `folder`; with
  // `previous`, the program package's diff from that release's package (as kept in `previous_folder`).
  std::vector<repo::built_file> BuildReleases(const Release& release, const std::string& folder,
                                              const Release* previous = nullptr,
                                              const std::string& previous_folder = "") {
    const std::string tag = "v" + std::to_string(release.build - 2000);
    repo::release_spec program;
    program.parts.push_back(SimplePart(L"setup", L"stp", 0x19030000u | 2000, "v1"));
    const std::string value = "program " + tag;
    program.parts.push_back(ScriptedPart(L"program", L"prg", ProgramVersion(release.build), "Src" + tag + "/",
                                         release.files, release.removed, release.package, value));
    if (previous) {
      const std::wstring old_name = L"program_files-" + Hex(previous->package) + L".vpx";
      program.parts.back().packages[0].diffs.push_back(
          {previous->package, Host(previous_folder + "/" + platform::to_utf8(old_name)), "kind"});
    }
    repo::release_spec definitions;
    definitions.product_file = L"prod-vps.vpx";
    definitions.parts.push_back(SimplePart(L"vps", L"vps", 0x1700, "v1"));
    std::vector<repo::built_file> all = repo::build_release(program);
    if (previous) {
      // The definitions stay as they were published (a new build would sign them anew).
      for (const auto& entry : std::filesystem::directory_iterator(Host(previous_folder))) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("prod-vps", 0) == 0 || name.rfind("part-vps", 0) == 0 || name.rfind("vps_files", 0) == 0) {
          all.push_back({platform::from_utf8(name), sign::read_all(entry.path().string())});
        }
      }
    } else {
      for (repo::built_file& file : repo::build_release(definitions)) all.push_back(std::move(file));
    }
    for (const repo::built_file& file : all) Write(folder + "/" + platform::to_utf8(file.name), file.bytes);
    const std::string servers = "[servers]\ncount=1\n[server0]\nprogram " + repository_ + "\nvps " + repository_ + "\n";
    for (const auto& file : repo::build_server_definitions(servers)) {
      Write(folder + "/" + platform::to_utf8(file.name), file.bytes);
    }
    const std::string config = "[Mervik]\r\n";
    Write(folder + "/config.def", bytes(config.begin(), config.end()));
    return all;
  }

  static std::wstring Hex(std::uint32_t value) {
    wchar_t text[16];
    swprintf(text, 16, L"%x", value);
    return text;
  }

 private:
  std::filesystem::path drive_c_;
  std::string repository_;
  int packer_;
};

}  // namespace plx::mervik::testing
