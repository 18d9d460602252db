// The end-to-end release's program description (tests/e2e/release/program-1.xml) with its digests'
// placeholders filled, for the tests that run the real engine's selections (the page reads no file).
//
// Threading: a pure read of the source tree.
#pragma once

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace plx::setup_testing {

// Empty when the file cannot be read. Needs PLX_E2E_RELEASE_DIR.
inline std::string ReleaseProgramDescription() {
  std::ifstream in(std::string(PLX_E2E_RELEASE_DIR) + "/program-1.xml", std::ios::binary);
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::regex_replace(xml, std::regex(R"(\{sha256:[^}]*\})"), std::string(64, '0'));
}

}  // namespace plx::setup_testing
