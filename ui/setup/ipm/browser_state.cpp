// The browser clean-up state that the maker's browser tool keeps per user ("BrowserState", a JSON object of
// one member per browser), in the short form the address's "p_dsp" and the uninstall pages read.
#include <cwctype>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include <json/json.h>

#include "framework/strings/conversions.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "ui/setup/ipm/ipm_url.h"

namespace {

// The value is written by another program: nesting deeper than this is refused, not followed.
constexpr int kJsonDepthLimit = 32;

bool ParseObject(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = kJsonDepthLimit;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

}  // namespace

void AppendBrowserStateValue(const Json::Value& value, std::string& text) {
  if (!value.isObject()) return;
  if (const Json::Value& lower = value["sp"]; lower.isString()) {
    text += lower.asString();
  } else if (const Json::Value& upper = value["SP"]; upper.isString()) {
    text += upper.asString();
  }
}

bool ReadBrowserStateText(std::wstring& text) {
  const std::wstring key =
      ProductRegistryRoot() + L"\\" + plx::branding::GetThisProduct().capitalised_prefix + L" Bruncle";
  return plx::registry::get_string(HKEY_CURRENT_USER, key.c_str(), L"BrowserState", text);
}

bool ReadBrowserState(std::string& text) {
  std::wstring stored;
  if (!ReadBrowserStateText(stored)) return false;
  Json::Value state;
  try {
    if (!ParseObject(plx::strings::to_narrow_utf8(stored), state)) return false;
  } catch (const std::exception&) {
    return false;  // wide text that has no UTF-8 form
  }
  const Json::Value& members = state;
  std::string result;
  for (const char* browser : {"gc", "ie", "ff", "op"}) {
    if (!result.empty()) result += ',';
    (result += browser) += ':';
    if (members.isObject()) AppendBrowserStateValue(members[browser], result);
  }
  text = std::move(result);
  return true;
}

bool NamesBrandSearchProvider(const std::wstring& text) {
  // The member's name and the value's start, written without blanks; letter case does not count.
  static constexpr std::wstring_view kProvider = L"\"sp\":\"px";
  std::wstring packed;
  packed.reserve(text.size());
  for (const wchar_t c : text)
    if (!std::iswspace(static_cast<std::wint_t>(c))) packed += static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
  return packed.find(kProvider) != std::wstring::npos;
}
