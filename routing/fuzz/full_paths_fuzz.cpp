// Fuzz target: full paths and registration paths. The parsers accept or refuse any text without crashing; a
// target value without "]" or ";" that MakeTargetPath puts into a path without a target comes back out of
// ParseTargetPath together with the path; a registration path is accepted exactly when its only star is its
// whole last node.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "routing/cross_product/full_paths.h"
#include "routing/registry/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  using namespace plx::event_routing;
  const std::string text(reinterpret_cast<const char*>(input), size);
  const std::size_t split = text.find('\n');
  const std::string value = split == std::string::npos ? text : text.substr(0, split);
  const std::string path = split == std::string::npos ? std::string("a.b") : text.substr(split + 1);

  std::string endpoint_part;
  std::string parsed_path;
  try {
    ParseFullPath(text, endpoint_part, parsed_path);
  } catch (const plx::exceptions::error&) {
  }
  try {
    impl::ParseRegistrationPath(text);
    const std::size_t star = text.find('*');
    if (star != std::string::npos && !(star + 1 == text.size() && (star == 0 || text[star - 1] == '.'))) std::abort();
  } catch (const plx::exceptions::error&) {
    const std::size_t star = text.find('*');
    if (star == std::string::npos || (star + 1 == text.size() && (star == 0 || text[star - 1] == '.'))) std::abort();
  }

  if (value.empty() || value.find_first_of("];") != std::string::npos) return 0;
  try {
    ParseFullPath(path, endpoint_part, parsed_path);
  } catch (const plx::exceptions::error&) {
    return 0;
  }
  for (const std::string& parameter : SplitEndpointParameters(endpoint_part)) {
    std::string key;
    std::string ignored;
    SplitEndpointParameter(parameter, key, ignored);
    if (key == "target") return 0;
  }
  std::string target;
  std::string back;
  ParseTargetPath(MakeTargetPath(value, path), target, back);
  if (target != value || back != parsed_path) std::abort();
  return 0;
}
