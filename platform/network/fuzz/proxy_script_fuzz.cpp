// Fuzz target: the proxy script sandbox over arbitrary script text. Nothing may fault or hang this process:
// every script ends with a result or a failure within the sandbox's bounds.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/network/detail/proxy_script_sandbox.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Name resolution of the scripts goes to a machine of the fuzzer's own.
  const auto root = std::filesystem::temp_directory_path() / "proxy_script_fuzz_machine";
  setenv("DORAD_MACHINE_ROOT", root.c_str(), 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  const auto outcome = plx::platform::detail::run_proxy_script(script, "http://a.dorad.test/x", "a.dorad.test",
                                                                plx::platform::detail::proxy_script_clock{});
  if (!outcome.ok && outcome.result.empty()) std::abort();
  return 0;
}
