// Fuzz target: CSS-script text (UTF-8) parsed, as a property value and inside a rule of a sheet.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/wide.h"
#include "platform/htmlayout/styles/css_script.h"
#include "platform/htmlayout/styles/style_sheet.h"

using namespace plx::htmlayout;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = plx::platform::from_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::optional<css_script> script = parse_css_script(text);
  if (script && script->ops.size() > k_max_script_ops + 2) __builtin_trap();
  // The same text as the value of a script property: the reader keeps its statements together.
  const style_sheet sheet = parse_style_sheet(L"p { assigned!: " + text + L" }");
  for (const style_rule& rule : sheet.rules)
    for (const declaration& d : rule.declarations)
      if (is_script_property(d.name)) (void)parse_css_script(d.value);
  return 0;
}
