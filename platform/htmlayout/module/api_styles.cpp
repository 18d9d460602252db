// Exported functions: run-time style properties, the window's and the master sheets, and view options.
#include <algorithm>
#include <string>

#include "platform/base/wide.h"
#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/parser/tree_builder.h"
#include "platform/htmlayout/styles/cascade.h"
#include "platform/htmlayout/styles/element_style.h"

using namespace plx::htmlayout;

namespace {

// Edits style state through exported calls: run-time properties live on the element, one
// replaceable sheet on the view, and appended text goes to the master sheet. Property names pass
// through lower(), so a write and a later read meet on the same key. A changed property or window
// sheet is reported with styles_changed(), and the getter refreshes the view's styles before it
// looks a value up.
std::wstring sheet_text(const BYTE* utf8, UINT size) {
  return plx::platform::from_utf8(page_text(std::string_view(reinterpret_cast<const char*>(utf8), utf8 ? size : 0)));
}

// Changes ASCII letters only, so "Color" and "color" give one key and other bytes pass through
// untouched.
std::string lower(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

extern "C" {

HLRESULT WINAPI HTMLayoutSetStyleAttribute(HELEMENT handle, LPCSTR name, LPCWSTR value) {
  element* e = nullptr;
  if (!name || !*name) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e, false); r != HL_OK) return r;
  if (value && std::char_traits<wchar_t>::length(value) > k_max_value_text) return HL_BAD_PARAMETER;
  std::vector<declaration>& runtime = style_of(*e).runtime;
  const std::string key = lower(name);
  auto it = std::find_if(runtime.begin(), runtime.end(), [&](const declaration& d) { return d.name == key; });
  // A null value removes the property, and removing an absent one still succeeds. An empty string
  // is not null: it is stored as a value.
  if (!value) {
    if (it != runtime.end()) runtime.erase(it);
  } else if (it != runtime.end()) {
    it->value = value;
  } else {
    runtime.push_back({key, value, false});
  }
  // An element without a view just keeps the declaration; there are no computed styles to renew.
  if (e->owner) e->owner->styles_changed();
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutGetStyleAttribute(HELEMENT handle, LPCSTR name, HL_WTEXT_RECEIVER receiver, LPVOID param) {
  element* e = nullptr;
  if (!name || !receiver) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e, false); r != HL_OK) return r;
  if (e->owner) refresh_styles(*e->owner);
  const std::string key = lower(name);
  const std::wstring* value = computed_property(*e, key);
  if (!value && e->style)  // an element outside any document: its run-time properties only
    for (const declaration& d : e->style->runtime)
      if (d.name == key) value = &d.value;
  if (value) {
    // The receiver is foreign code and may change styles, which could free the string behind the
    // pointer, so it gets a copy.
    const std::wstring copy = *value;
    receiver(copy.c_str(), static_cast<UINT>(copy.size()), param);
  }
  return HL_OK;
}

BOOL WINAPI HTMLayoutSetCSS(HWND window, const BYTE* utf8, UINT size, LPCWSTR, LPCWSTR media) {
  view* v = nullptr;
  // Null text with size 0 passes as an empty sheet; null with a size is refused.
  if ((!utf8 && size) || check_window(window, v, true) != HL_OK) return FALSE;
  const std::wstring m = media ? media : L"";
  if (!m.empty() && m != L"screen" && m != L"all") return TRUE;  // a sheet for another medium never applies
  // The previous window sheet is replaced whole, not extended.
  v->window_sheet = std::make_shared<const style_sheet>(parse_style_sheet(sheet_text(utf8, size)));
  v->styles_changed();
  return TRUE;
}

BOOL WINAPI HTMLayoutAppendMasterCSS(const BYTE* utf8, UINT size) {
  if (!utf8 && size) return FALSE;
  append_master_sheet(sheet_text(utf8, size));
  return TRUE;
}

BOOL WINAPI HTMLayoutSetOption(HWND window, UINT option, UINT value) {
  view* v = nullptr;
  if (check_window(window, v, true) != HL_OK) return FALSE;
  v->options[option] = value;
  return TRUE;
}

}  // extern "C"
