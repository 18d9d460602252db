#include "settings/values/value_text.h"

#include <string_view>
#include <type_traits>

#include "base/encoding/base64.h"
#include "framework/strings/conversions.h"

namespace plx::settings_lite {

std::wstring VariantText(const Value& value) {
  const std::wstring content = std::visit(
      [](const auto& held) -> std::wstring {
        using C = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<C, std::monostate>) {
          return L"empty";
        } else if constexpr (std::is_same_v<C, bool>) {
          return held ? L"bool: true" : L"bool: false";
        } else if constexpr (std::is_integral_v<C>) {
          const std::string_view label = KindLabel(Value(held).Kind());
          return std::wstring(label.begin(), label.end()) + L": " + std::to_wstring(held);
        } else if constexpr (std::is_same_v<C, std::string>) {
          return L"string: '" + strings::FromUtf8(held.data(), held.size()) + L"'";
        } else if constexpr (std::is_same_v<C, std::wstring>) {
          return L"wstring: '" + held + L"'";
        } else if constexpr (std::is_same_v<C, WStringList>) {
          std::wstring joined;
          for (std::size_t i = 0; i < held.size(); ++i) joined += (i ? L"," : L"") + held[i];
          return L"wstring_list: " + joined;
        } else {
          const std::string base64 = strings::Base64Encode(held.data(), held.data() + held.size());
          return L"blob: " + std::wstring(base64.begin(), base64.end());
        }
      },
      value.value);
  return L"Variant(" + content + L")";
}

}  // namespace plx::settings_lite
