// Fuzz target: arbitrary bytes read as a user's profiles.ini and as a profile's extensions.json. A rewritten
// list must read back and rewrite to the same text again; nothing may crash or recurse without bound.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "script/actions/browsers/firefox_files.h"
#include "script/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace firefox = plx::repository::firefox;
  firefox::ProfilePaths(std::vector<std::uint8_t>(data, data + size));
  const std::string_view list(reinterpret_cast<const char*>(data), size);
  const auto first = firefox::RewriteExtensionList(list, "addon@dorad", "https://u.example/x", "C:\\p\\a.xpi", 10);
  if (!first) return 0;
  const auto second = firefox::RewriteExtensionList(*first, "addon@dorad", "https://u.example/x", "C:\\p\\a.xpi", 10);
  if (!second || *second != *first) std::abort();
  return 0;
}
