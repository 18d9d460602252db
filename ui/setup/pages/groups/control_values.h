// The control values the components page reads and writes: a control's value as text, a text value set, and
// whether a check box reads as checked.
//
// Threading: the GUI thread of the window that holds the elements.
#pragma once

#include <cwchar>
#include <string>

#include "platform/htmlayout.h"

namespace plx::setup_groups {

// The value as text (a number in decimal; empty without an element or a readable value).
inline std::wstring ValueText(HELEMENT element) {
  HL_VALUE value{};
  if (!element || HTMLayoutControlGetValue(element, &value) != HL_OK) return {};
  switch (value.type) {
    case HL_T_STRING: return value.string_value ? value.string_value : L"";
    case HL_T_INT:
    case HL_T_BOOL: return std::to_wstring(value.int_value);
    default: return {};
  }
}

inline void SetValueText(HELEMENT element, const std::wstring& text) {
  if (!element) return;
  const HL_VALUE value{HL_T_STRING, 0, 0, text.c_str()};
  HTMLayoutControlSetValue(element, &value);
  HTMLayoutUpdateElement(element, TRUE);
}

inline void SetChecked(HELEMENT element, bool checked) {
  if (!element) return;
  const HL_VALUE value{HL_T_BOOL, checked ? 1 : 0, 0, nullptr};
  HTMLayoutControlSetValue(element, &value);
}

// The value read as an integer is not 0; false when it cannot be read as one.
inline bool IsChecked(HELEMENT element) {
  HL_VALUE value{};
  if (!element || HTMLayoutControlGetValue(element, &value) != HL_OK) return false;
  if (value.type == HL_T_BOOL || value.type == HL_T_INT) return value.int_value != 0;
  if (value.type == HL_T_STRING && value.string_value) return std::wcstol(value.string_value, nullptr, 10) != 0;
  return false;
}

}  // namespace plx::setup_groups
