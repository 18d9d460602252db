// A run whose package engine holds a release built by the repository builder's tool: part "program" with
// the package "core" (a transformed executable, a text, a data file, and one entry no group lists), its
// install script loaded through the package engine's callback, and a "special" package "plain" shipped as a
// plain file. The script's groups: "Main" (core's files, extract types as given), "Plain" (the special
// package's file) and "Lost" (a package the engine does not hold).
#pragma once

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/files/directories/directory_enum.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "engine/operations/tests/release_loading.h"
#include "engine/process/groups/group_maps.h"
#include "offers/local_storage.h"
#include "packages/formats/package_file.h"
#include "tools/exefilter/synthetic_pe.h"
#include "tools/sign/host_files.h"
#include "tools/sign/tests/run_tool.h"

namespace plx::mervik::testing {

inline std::vector<std::uint8_t> Sha256Of(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> digest(32);
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return digest;
}

inline std::string HexOf(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

struct ReleaseFile {
  std::string host;
  std::string name;  // the entry's name and the file's destination
  std::string kinds;
  std::vector<std::uint8_t> bytes;
};

template <class Process = MervikProcess>
class ExtractionRun : public OperationsRun<Process> {
 protected:
  using Base = OperationsRun<Process>;

  void SetUp() override {
    Base::SetUp();
    ::setenv("DORAD_MACHINE_ROOT", this->machine().root().c_str(), 1);
    src_ = this->machine().root() / "src";
    std::filesystem::create_directories(src_);
    files_ = {
        {"tool.exe", "%ROPATH%\\bin\\tool.exe", "DIFFPE", exetransform::BuildSyntheticPe(0x8664).bytes},
        {"readme.txt", "%ROPATH%\\readme.txt", "", {'r', 'e', 'a', 'd'}},
        {"data.bin", "%ROPATH%\\data\\data.bin", "", std::vector<std::uint8_t>(3000, 0x5A)},
    };
    plain_ = std::vector<std::uint8_t>(700, 0x3C);
  }

  // Builds and loads the release; `damage` names an entry whose recorded MD5 is wrong; `extract_type` is the
  // "Main" files' extract-type text (none: the default).
  void Build(const std::string& damage = "", const std::string& extract_type = "") {
    std::string release = "part program pgm 0x0A030010\nscript definition.xml\npackage core 0x21\n";
    std::string file_defs;
    int order = 10;
    const std::string type = extract_type.empty() ? "" : "<extract-type>" + extract_type + "</extract-type>";
    for (const ReleaseFile& f : files_) {
      sign::write_all((src_ / f.host).string(), f.bytes);
      release += "file " + f.host + " " + f.name + (f.kinds.empty() ? "" : " " + f.kinds) + "\n";
      if (f.host == damage) release += "wrong-digest\n";
      file_defs += "<file extract_file_order='" + std::to_string(order++) + "' delete_path_order='80'><dest>" +
                   f.name + "</dest><sha-256>" + HexOf(Sha256Of(f.bytes)) + "</sha-256>" + type + "</file>";
    }
    sign::write_all((src_ / "extra.txt").string(), {'x'});
    release += "file extra.txt %ROPATH%\\extra.txt\n";
    std::ofstream(src_ / "definition.xml")
        << "<products><pkg-defs><pkg name='core'><group name='Main'/></pkg>"
           "<pkg name='plain' category='special'><group name='Plain'/></pkg><pkg name='gone'><group name='Lost'/></pkg>"
           "</pkg-defs><part-defs><part type='program'><pkg-list><pkg name='core'/><pkg name='plain'/>"
           "<pkg name='gone'/></pkg-list><action-list op='install'>"
           "<commit-extracted-files order='50'><important>true</important></commit-extracted-files>"
        << install_part_actions_ << "</action-list>"
        << (uninstall_part_actions_.empty() ? "" : "<action-list op='uninstall'>" + uninstall_part_actions_ +
                                                       "</action-list>")
        << "</part></part-defs><group-defs><group name='Main'><file-defs>"
        << file_defs
        << "</file-defs></group><group name='Plain'><file-defs><file extract_file_order='30' delete_path_order='80'>"
           "<dest>%ROPATH%\\plain.dat</dest><sha-256>"
        << HexOf(Sha256Of(plain_))
        << "</sha-256></file></file-defs></group><group name='Lost'><file-defs>"
           "<file extract_file_order='31' delete_path_order='80'><dest>%ROPATH%\\lost.dat</dest><sha-256>"
        << HexOf(Sha256Of(plain_)) << "</sha-256></file></file-defs></group></group-defs></products>";
    std::ofstream(src_ / "release.txt") << release;
    const auto built = tools_test::run_tool("repo", "build '" + (src_ / "release.txt").string() + "' 'C:\\release'");
    ASSERT_EQ(built.exit_code, 0) << built.output;
    sign::write_all(this->machine().host_c("release/plain-1.vpx").string(), plain_);

    ASSERT_EQ(LoadRelease(this->process(), static_cast<std::uint32_t>(plain_.size())), 0u);
    ASSERT_NE(this->process().group_definitions(), nullptr);
  }

  // The install lists of the selected groups run as the update runs them, commit included.
  std::uint32_t RunInstallScript(const std::vector<std::wstring>& groups = {L"Main"}) {
    LocalStorage& storage = *this->process().local_storage();
    for (const std::wstring& group : groups) PartMap(storage.selected_groups, L"program").Set(group, 1);
    ActionCollection uninstall, install;
    const std::set<std::wstring> parts{L"program"};
    if (const std::uint32_t rc = this->process().InitAllActions(parts, parts, uninstall, install, false)) return rc;
    return this->process().PerformUpdate(parts, uninstall, install);
  }

  std::wstring Destination(const ReleaseFile& f) {
    return this->state().mSymbols.ExpandPath(platform::from_utf8(f.name));
  }
  // The "plx*.tmp" files below the program folder.
  std::vector<std::wstring> TemporaryFiles() {
    std::vector<std::wstring> names;
    try {
      files::enum_directory(kProgramFolder, names, L"plx*.tmp", true, true);
    } catch (const exceptions::detail::base&) {
    }
    return names;
  }

  std::filesystem::path src_;
  std::vector<ReleaseFile> files_;
  // Further actions of the part's install list and, when not empty, its uninstall list.
  std::string install_part_actions_;
  std::string uninstall_part_actions_;
  std::vector<std::uint8_t> plain_;
};

}  // namespace plx::mervik::testing
