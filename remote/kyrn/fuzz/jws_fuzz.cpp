// Fuzz target: JWS verification of arbitrary text against the built-in roots (the project's test roots). Any
// text either verifies (which random bytes cannot do) or ends in the framework's error; nothing else escapes.
// The time-stamp check reads a machine: a fresh one in a temporary folder, never the working folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/machine/machine.h"
#include "remote/kyrn/jws/builtin_roots.h"
#include "remote/kyrn/jws/jws_verify.h"
#include "remote/kyrn/jws/openssl_objects.h"

namespace {

std::string g_primary;
std::string g_legacy;
std::filesystem::path g_machine;

void RemoveMachine() {
  std::error_code ignored;
  std::filesystem::remove_all(g_machine, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_machine = std::filesystem::temp_directory_path() / ("jws_fuzz_machine_" + std::to_string(std::random_device{}()));
  plx::platform::attach_machine(g_machine);
  std::atexit(RemoveMachine);
  g_primary = plx::jwsutils::DerBase64ToPem(plx::strings::ToUtf8(plx::kyrn::BuiltInPrimaryRootCertificate()));
  g_legacy = plx::jwsutils::DerBase64ToPem(plx::strings::ToUtf8(plx::kyrn::BuiltInLegacyRootCertificate()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(input), size);
  for (const std::string* root : {&g_primary, &g_legacy}) {
    try {
      plx::jwsutils::DecodeAndVerify(text, *root, nullptr);
      std::abort();  // no input made without the roots' keys can verify
    } catch (const plx::exceptions::error&) {
    }
  }
  return 0;
}
