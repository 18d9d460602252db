// A release of one part, with one package of one file, on the strict update server: the repository builder's
// files and the server definitions that name the server for the program and definitions classes, kept in the
// machine's "Repo" folder and served below "/repo/"; the definitions also lie in the setup folder, where the
// package engine reads them before it asks the server for its current ones.
//
// Threading: the test's main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network/update_server.h"
#include "tools/repo/release_builder.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/host_files.h"

namespace plx::mervik::testing {

struct ServedPart {
  std::wstring product_file = L"prod-pgm.vpx";
  std::wstring type, name;
  std::uint32_t version = 0;
  std::string script;  // the part's install script; empty: none
  std::wstring package;
  std::wstring destination;  // of the package's one file
};

inline void WriteHost(const std::filesystem::path& path, const std::vector<std::uint8_t>& content) {
  std::filesystem::create_directories(path.parent_path());
  sign::write_all(path.string(), content);
}

// `setup` is the setup folder below C:\ in host form ("P/setup").
inline void ServeRelease(const plx::testing::temp_machine& machine, plx::testing::net::update_server& server,
                         const std::string& setup, const ServedPart& served) {
  const std::string servers = "[servers]\ncount=1\n[server0]\nprogram " + server.url("/repo") + "\nvps " +
                              server.url("/repo") + "\n";
  for (const auto& file : repo::build_server_definitions(servers)) {
    for (const std::string& folder : {setup + "/", std::string("Repo/")}) {
      WriteHost(machine.host_c(folder + platform::to_utf8(file.name)), file.bytes);
    }
  }
  repo::part_spec part;
  part.type = served.type;
  part.name = served.name;
  part.version = served.version;
  if (!served.script.empty()) {
    part.script = machine.host_c("src/" + platform::to_utf8(served.type) + ".xml");
    WriteHost(part.script, std::vector<std::uint8_t>(served.script.begin(), served.script.end()));
  }
  const std::filesystem::path source = machine.host_c("src/" + platform::to_utf8(served.package) + ".bin");
  const std::string text = "the " + platform::to_utf8(served.package);
  WriteHost(source, std::vector<std::uint8_t>(text.begin(), text.end()));
  repo::package_spec package;
  package.name = served.package;
  package.version = 0x21;
  package.files.push_back({source, served.destination, 0, 0});
  part.packages.push_back(package);
  repo::release_spec release;
  release.product_file = served.product_file;
  release.parts.push_back(part);
  for (const repo::built_file& file : repo::build_release(release)) {
    WriteHost(machine.host_c("Repo/" + platform::to_utf8(file.name)), file.bytes);
  }
  server.serve_folder("/repo/", machine.host_c("Repo"));
}

}  // namespace plx::mervik::testing
