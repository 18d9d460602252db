// The release of the install benchmarks: one program part (0x0A030010) whose package "core" (zlib) holds
// files of random bytes "f<i>.bin", all of the group "Main", and whose install script lists each of them
// below %ROPATH% with its SHA-256, and its hand-over to a process object. The files stay in the source folder
// for the reference commands.
//
// Threading: built once per benchmark program, on its thread.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "engine/process/mervik_process.h"
#include "packages/descriptions/pkg_product.h"
#include "packages/formats/data_packer.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"
#include "tools/repo/release_builder.h"
#include "tools/sign/host_files.h"
#include "tests/support/sha256_hex.h"

namespace plx::bench {

inline std::string BenchFileName(int i) { return "f" + std::to_string(i) + ".bin"; }

using ::plx::testing::Sha256Hex;

struct GroupRelease {
  // `files` files of `size` bytes in `source` (a host folder of the machine), the release in the machine's
  // "C:\<release>".
  GroupRelease(const std::filesystem::path& source, const std::string& release, int files, std::size_t size,
               unsigned seed) {
    attach_machine();
    std::filesystem::create_directories(source);
    std::mt19937 random(seed);
    repo::release_spec spec;
    repo::part_spec part;
    part.type = L"program";
    part.name = L"pgm";
    part.version = 0x0A030010;
    repo::package_spec package;
    package.name = L"core";
    package.version = 0x21;
    package.packer = mervik::kPackerZlib;
    std::string listed;
    for (int i = 0; i < files; ++i) {
      std::vector<std::uint8_t> bytes(size);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
      const std::filesystem::path file = source / BenchFileName(i);
      sign::write_all(file.string(), bytes);
      package.files.push_back({file, L"%ROPATH%\\" + platform::from_utf8(BenchFileName(i)), 0, 0, false});
      listed += "<file extract_file_order='10' delete_path_order='80'><dest>%ROPATH%\\" + BenchFileName(i) +
                "</dest><sha-256>" + Sha256Hex(bytes) + "</sha-256></file>";
    }
    script = "<products><pkg-defs><pkg name='core'><group name='Main'/></pkg></pkg-defs><part-defs>"
             "<part type='program'><pkg-list><pkg name='core'/></pkg-list></part></part-defs><group-defs>"
             "<group name='Main'><file-defs>" + listed + "</file-defs></group></group-defs></products>";
    part.packages.push_back(std::move(package));
    spec.parts.push_back(std::move(part));
    const std::filesystem::path folder = platform::current_machine().root() / "drive_c" / release;
    std::filesystem::create_directories(folder);
    for (const auto& file : repo::build_release(spec)) sign::write_all((folder / file.name).string(), file.bytes);
    mervik::PkgPart description;
    const std::wstring part_file = L"C:\\" + platform::from_utf8(release) + L"\\part-pgm-a030010.vpx";
    description.Load(part_file.c_str());
    record = description.packages.at(L"core");
    folder_ = L"C:\\" + platform::from_utf8(release);
    for (int i = 0; i < files; ++i) names_.push_back(L"%ROPATH%\\" + platform::from_utf8(BenchFileName(i)));
  }

  // Gives `process` the part's definition and its package "core" in the release folder; the group's files as
  // the actions name them.
  const std::vector<std::wstring>& LoadInto(mervik::MervikProcess& process) const {
    process.PkgLoadProductInfo(L"program", std::vector<std::uint8_t>(script.begin(), script.end()));
    mervik::PackageInfo& core = *process.CreatePkgEngine().FindOrCreatePackage(L"core");
    core.folder = folder_;
    core.latest = record;
    return names_;
  }


  std::string script;
  mervik::PackageRecord record;

 private:
  std::wstring folder_;
  std::vector<std::wstring> names_;
};

}  // namespace plx::bench
