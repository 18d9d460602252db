// Fuzz target: a sample server's answer of arbitrary bytes read into a resolution. It gives a resolution or
// an error of the framework's family, never a crash; an upload id is hexadecimal of even length.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "services/submission/streamback_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto resolution =
        plx::services::submission::ReadStreambackResolution(std::string(reinterpret_cast<const char*>(data), size));
    if (resolution.uploadId.size() % 2 != 0) std::abort();
    if (resolution.uploadId.find_first_not_of("0123456789abcdef") != std::string::npos) std::abort();
  } catch (const plx::exceptions::detail::base&) {
  }
  return 0;
}
