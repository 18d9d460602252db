// Fuzz target: arbitrary text taken as the JSON reply of the suite-mode provider, and as the OEM file's
// "Policy" turned into INI. The mode read is always one of the three, the controlling product a 32-bit code;
// an INI document with a key has a section holding it. Nothing escapes.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "remote/kyrn/instance/product_instance_impl.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/suite/suite_support_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  Json::Value value;
  try {
    value = plx::lumic::ParseJsonText(std::string_view(reinterpret_cast<const char*>(input), size));
  } catch (const std::exception&) {
    return 0;
  }
  const plx::kyrn::SuiteMode mode = plx::kyrn::SuiteModeOf(value);
  if (static_cast<int>(mode) > 2) std::abort();
  const plx::branding::Product by = plx::kyrn::ControlledByOf(value);
  if (value.isObject() && !value.isMember("controlled_by") && by != plx::branding::Product::unknown) std::abort();
  plx::ini::ini_file ini;
  if (plx::kyrn::OemPolicyToIni(value, ini) && ini.sections().empty()) std::abort();
  return 0;
}
