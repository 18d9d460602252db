// The server definitions of the tests: "servers.def" (signed with the test keys, a kind-4 text block),
// "smbupd.def" (unsigned) and "servers.def.vpx" (the signed servers.def packed and signed again, as the update
// servers publish it) written from a short spec.
//
// The spec is text, one item a line ("#" starts a comment line): "servers.def:" or "smbupd.def:" picks the file
// the following lines go to (servers.def first); "[name]" opens a section; "key=value" is copied as it stands;
// "CLASS URL" with one of the URL classes (program, vps, vpslite, stats2, submit, geoip, stats10) writes the
// class's key ("program" as "urlpgm") with the URL. Example:
//   [servers]
//   count=1
//   [server0]
//   vps http://upd.dorad.test/vps
//   smbupd.def:
//   [mirror]
//   enable=1
//
// Test tooling; pure functions, any thread.
#pragma once

#include <filesystem>
#include <string>

#include <cstdint>
#include <vector>

namespace plx::repo {

struct definition_file {
  std::wstring name;
  std::vector<std::uint8_t> bytes;
};

// Throws std::runtime_error for a line it cannot read (with its number). With `stats_url`, every numbered
// server section of servers.def also names the statistics servers `stats_url`/stats2 and /stats10.
std::vector<definition_file> build_server_definitions(const std::string& spec, const std::string& stats_url = "");
std::vector<definition_file> build_server_definitions(const std::filesystem::path& spec_file,
                                                     const std::string& stats_url = "");

}  // namespace plx::repo
