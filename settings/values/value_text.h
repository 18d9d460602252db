// The text form of a settings value in log lines: "Variant(" followed by the kind and its content and ")",
// e.g. Variant(int32_t: 5), Variant(wstring: 'text'), Variant(blob: /w==). For logs only; never parsed back.
//
// Threading: pure functions.
#pragma once

#include <string>

#include <fmt/core.h>
#include <fmt/xchar.h>

#include "framework/strings/conversions.h"
#include "settings/values/value.h"

namespace plx::settings_lite {

// std::bad_variant_access for a value that holds nothing after a failed assignment.
std::wstring VariantText(const Value& value);

}  // namespace plx::settings_lite

template <>
struct fmt::formatter<plx::settings_lite::Value, wchar_t> : fmt::formatter<std::wstring_view, wchar_t> {
  template <class Context>
  auto format(const plx::settings_lite::Value& value, Context& context) const {
    return fmt::formatter<std::wstring_view, wchar_t>::format(plx::settings_lite::VariantText(value), context);
  }
};
template <>
struct fmt::formatter<plx::settings_lite::Value, char> : fmt::formatter<std::string_view, char> {
  template <class Context>
  auto format(const plx::settings_lite::Value& value, Context& context) const {
    return fmt::formatter<std::string_view, char>::format(plx::strings::ToUtf8(plx::settings_lite::VariantText(value)),
                                                          context);
  }
};
