// Outside programs that the offers start, on a test's machine: the offer tool stand-in
// (peers/offer_tool.cpp) serves as the offer tool and as a partner's installer, since under any name it
// records its exact command line in "<stem>.log" beside itself and exits with the code "<stem>.codes"
// scripts for its first argument word ("*": any). Here its bytes, signed with the test keys as the engine's
// package files are (or left unsigned), are placed on the machine, its codes scripted and its runs read.
// A test target using it links plx_file_signer and depends on support_offer_tool.
//
// Thread safety: the test's thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "platform/base/wide.h"
#include "platform/files/detail/paths.h"
#include "tests/support/machine_fixture.h"
#include "tools/sign/file_signer.h"

namespace plx::testing {

inline std::filesystem::path standin_host(const std::wstring& windows) {
  platform::detail::host_path host;
  EXPECT_EQ(platform::detail::windows_to_host(windows, host), 0u) << platform::to_utf8(windows);
  return host.path;
}

// The stand-in's program bytes, signed (kind 5) unless told otherwise.
inline std::vector<std::uint8_t> standin_bytes(bool sign = true) {
  std::ifstream in(peer_program("offer_tool"), std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_FALSE(bytes.empty()) << "the offer tool stand-in is not built";
  if (sign) {
    sign::sign_request request;
    request.kinds = {5};
    sign::sign_bytes(bytes, request);
  }
  return bytes;
}

inline std::string standin_text(bool sign = true) {
  const std::vector<std::uint8_t> bytes = standin_bytes(sign);
  return std::string(bytes.begin(), bytes.end());
}

// The stand-in at `path` (its folders made), executable.
inline void place_standin(const std::wstring& path, bool sign = true) {
  const std::filesystem::path host = standin_host(path);
  std::filesystem::create_directories(host.parent_path());
  const std::vector<std::uint8_t> bytes = standin_bytes(sign);
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  std::filesystem::permissions(host, std::filesystem::perms::owner_all);
}

inline std::wstring standin_stem(const std::wstring& path) { return path.substr(0, path.size() - 4); }

// "<word> <code>" lines for the stand-in at `path`.
inline void script_standin(const std::wstring& path, const std::string& lines) {
  std::ofstream(standin_host(standin_stem(path) + L".codes")) << lines;
}

struct standin_run {
  std::string command_line;
  std::string arguments;  // after the program's own quoted path and a blank
  int elevation = 0;
};

inline std::vector<standin_run> standin_runs(const std::wstring& path) {
  std::vector<standin_run> runs;
  std::ifstream in(standin_host(standin_stem(path) + L".log"));
  const std::string prefix = "\"" + platform::to_utf8(path) + "\" ";
  for (std::string line; std::getline(in, line);) {
    Json::Value value;
    if (!Json::Reader().parse(line, value)) {
      ADD_FAILURE() << line;
      continue;
    }
    standin_run run;
    run.command_line = value["command_line"].asString();
    run.arguments = run.command_line.rfind(prefix, 0) == 0 ? run.command_line.substr(prefix.size()) : std::string();
    run.elevation = value["elevation"].asInt();
    runs.push_back(run);
  }
  return runs;
}

}  // namespace plx::testing
