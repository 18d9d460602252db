// Releases of the repository builder for the tests of the self-extracting updates: parts whose install
// script extracts the one file of the part's one package ("<folder symbol>\<type>.txt") and commits it, the
// servers definition naming a local update server, and the extraction folder of a self-extracting container
// of such releases.
//
// Threading: the test's main thread.
#pragma once

#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "packages/descriptions/pkg_reader.h"
#include "packages/sfx/sfx_reader.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network/update_server.h"
#include "tools/repo/release_builder.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/host_files.h"
#include "tests/support/sha256_hex.h"

namespace plx::mervik::testing {

using built_files = std::vector<repo::built_file>;

// The extraction flag of the container's plain files, under their own names.
inline constexpr std::uint32_t kRawFiles = 0x1;

using ::plx::testing::Sha256Hex;

inline void PutFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  files::set_file_content(path, bytes.data(), bytes.size(), files::content_create_always);
}

inline void PutFiles(const std::wstring& folder, const built_files& built) {
  for (const repo::built_file& file : built) PutFile(folder + L"\\" + file.name, file.bytes);
}

inline std::string FileText(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return "<none>";
  const std::vector<std::uint8_t> bytes = files::get_file_content(path);
  return std::string(bytes.begin(), bytes.end());
}

// Every log line so far, for the message of a failed expectation.
inline std::string Lines() {
  std::string text;
  for (const auto& c : log::testing::calls_snapshot()) {
    text += c.site + " " + c.text + platform::to_utf8(c.wide) + " " + c.exception + "\n";
  }
  return text;
}

// The part `type` ("name" in its file names) at `version`: its package "<type>_files" at `package_version`
// holds "<symbol>\<type>.txt" with `content`, which the group "qis_<type>" extracts and the part commits.
inline repo::part_spec ScriptedPart(const plx::testing::temp_machine& machine, const std::wstring& type,
                                    const std::wstring& name, std::uint32_t version, std::uint32_t package_version,
                                    const std::string& symbol, const std::string& content) {
  const std::string t = platform::to_utf8(type);
  const std::string stem = t + "-" + std::to_string(version);
  const std::filesystem::path source = machine.host_c("Src/" + stem + ".txt");
  std::filesystem::create_directories(source.parent_path());
  sign::write_all(source.string(), std::vector<std::uint8_t>(content.begin(), content.end()));
  const std::string script =
      "<products><pkg-defs><pkg name='" + t + "_files'><group name='qis_" + t + "'/></pkg></pkg-defs>"
      "<part-defs><part type='" + t + "'><pkg-list><pkg name='" + t + "_files'/></pkg-list>"
      "<action-list op='install'><commit-extracted-files order='50'><important>true</important>"
      "</commit-extracted-files></action-list></part></part-defs><group-defs><group name='qis_" + t +
      "'><file-defs><file extract_file_order='10' delete_path_order='80'><dest>" + symbol + "\\" + t + ".txt</dest><sha-256>" +
      Sha256Hex(content) + "</sha-256></file></file-defs></group></group-defs></products>";
  const std::filesystem::path script_file = machine.host_c("Src/" + stem + ".xml");
  sign::write_all(script_file.string(), std::vector<std::uint8_t>(script.begin(), script.end()));
  repo::part_spec part;
  part.type = type;
  part.name = name;
  part.version = version;
  part.script = script_file;
  repo::package_spec package;
  package.name = type + L"_files";
  package.version = package_version;
  package.files.push_back({source, platform::from_utf8(symbol) + L"\\" + type + L".txt", 0, 0});
  part.packages.push_back(package);
  return part;
}

// servers.def and servers.def.vpx naming the program and definitions classes at "/repo" of `server`.
inline built_files ServerFiles(const plx::testing::net::update_server& server) {
  const std::string spec = "[servers]\ncount=1\nRepoID=repo-7\n[server0]\nprogram " + server.url("/repo") + "\nvps " +
                           server.url("/repo") + "\n";
  built_files built;
  for (const auto& file : repo::build_server_definitions(spec)) built.push_back({file.name, file.bytes});
  return built;
}

// What a self-extracting installer of `built` leaves in `folder`: its container's files, extracted.
inline void ExtractContainer(const built_files& built, const std::wstring& folder) {
  const std::vector<std::uint8_t> container = repo::build_container(built);
  PkgReader::SfxReader reader(std::make_shared<PkgReader::MemoryReader>(container.data(), container.size()));
  reader.Open();
  CreateDirectoryW(folder.c_str(), nullptr);
  for (const auto& [name, entry] : reader.files) reader.ExtractByName(folder, name, kRawFiles | kSfxFullVpxStored);
}

}  // namespace plx::mervik::testing
