// Names of accessible elements from their texts and string ids; every text is cut to the name's size.
#include "ui/accessibility/accessible_names.h"

#include <cwchar>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "ui/languages/language_strings.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/window/attributes/localization.h"
#include "ui/window/element_lookup.h"

namespace plx::ui::accessibility {

namespace {

using plx::ui::window::AttributeText;
using plx::ui::window::FirstSelected;
using plx::ui::window::InnerText;
using plx::ui::window::Matches;

constexpr std::size_t kLabelUnits = 9999;

bool HasAttribute(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  return element && HTMLayoutGetAttributeByName(element, name, &value) == HL_OK && value;
}

bool HasControlType(HELEMENT element) {
  UINT type = CTL_NO;
  return element && HTMLayoutControlGetType(element, &type) == HL_OK && type != CTL_NO;
}

UINT IdsOf(HELEMENT element) { return static_cast<UINT>(std::wcstoul(AttributeText(element, "IDS").c_str(), nullptr, 10)); }

std::wstring Cut(std::wstring text, std::size_t units) {
  if (text.size() > units) text.resize(units);
  return text;
}

// The string of an "IDS": in the fixed UI language for a hosted setup, else strictly from the dollar module.
std::wstring IdsString(HELEMENT label) {
  const UINT id = IdsOf(label);
  const HMODULE module = DollarResourceModule().Get();
  if (SetupHostedFlag.load()) {
    std::wstring text;
    return LoadStringInLanguage(module, id, UiLanguageId.load(), text) ? text : std::wstring();
  }
  try {
    return plx::languages::GetString(id, module);
  } catch (const plx::exceptions::error&) {
    return {};  // an engine callback must not throw; the element stays without a name
  }
}

}  // namespace

std::wstring AttachName(HELEMENT element) {
  std::wstring name;
  if (HasAttribute(element, "title_id")) {
    HWND window = nullptr;
    HTMLayoutGetElementHwnd(element, &window, FALSE);
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(window, &root);
    const std::wstring id = AttributeText(element, "title_id");
    if (HELEMENT titled = plx::ui::window::FirstVisited(root, nullptr, "id", id.c_str()))
      name = InnerText(titled, kNameUnits);
  }
  if (!name.empty()) return name;
  HELEMENT label = element;
  if (!HasAttribute(element, "IDS"))
    if (HELEMENT inner = FirstSelected(element, L"*[IDS]")) label = inner;
  if (!HasAttribute(label, "IDS")) return InnerText(label, kNameUnits);
  return Cut(IdsString(label), kNameUnits);
}

std::wstring GetAccessibleName(HELEMENT element, LONG role) {
  if (HasAttribute(element, "acc_text")) return Cut(AttributeText(element, "acc_text"), kNameUnits);
  if (role == ROLE_SYSTEM_MENUITEM || role == ROLE_SYSTEM_COMBOBOX) {
    if (HELEMENT caption = FirstSelected(element, L"caption, .txt, .text, .desc")) return InnerText(caption, kNameUnits);
  } else if (role == ROLE_SYSTEM_TEXT) {
    if (std::optional<std::wstring> label = FindFieldLabel(element)) return Cut(*label, kNameUnits);
  }
  return InnerText(element, kNameUnits);
}

std::optional<std::wstring> FindFieldLabel(HELEMENT element) {
  if (!element) return std::nullopt;
  HELEMENT field = element;
  if (Matches(element, L"input") || Matches(element, L"button")) HTMLayoutGetParentElement(element, &field);
  if (!field) return std::nullopt;
  HELEMENT candidate = nullptr;
  if (Matches(field, L"td > *")) {
    HELEMENT cell = nullptr, before = nullptr;
    HTMLayoutGetParentElement(field, &cell);
    if (cell) HTMLayoutGetPrevSibling(cell, &before);
    candidate = before && !HasAttribute(before, "IDS") ? FirstSelected(before, L"*[IDS]") : before;
  } else {
    HTMLayoutGetPrevSibling(field, &candidate);
  }
  if (!candidate) return std::nullopt;
  if (HasControlType(candidate)) candidate = field;
  if (HasControlType(field) || !HasAttribute(candidate, "IDS")) return std::nullopt;
  std::vector<wchar_t> buffer(kLabelUnits + 1);
  const int length = LoadStringW(DollarResourceModule().Get(), IdsOf(candidate), buffer.data(),
                                 static_cast<int>(buffer.size()));
  if (length <= 0) return std::nullopt;
  return std::wstring(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace plx::ui::accessibility
