// The access-key hints' reading of the page: candidates, exclusions, labels, the key's choice, the cap's move.
#include "ui/behaviors/access_keys_labels.h"

#include <cwctype>

#include "platform/windows.h"

#include "ui/resources_urls/resource_module.h"
#include "ui/window/element_lookup.h"

namespace plx::ui::access_keys {

namespace {

using plx::ui::window::AllSelected;
using plx::ui::window::AttributeText;
using plx::ui::window::FirstSelected;
using plx::ui::window::Matches;

constexpr LPCWSTR kCandidates =
    L"[accesskey], widget[type=\"select-dropdown\"], widget[type=\"radio\"], widget[type=\"button\"],button, input, "
    L".flat_btn, widget[type=\"checkbox\"]";
constexpr int kStringUnits = 9999;

int SlotOf(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c - L'A';
  if (c >= L'0' && c <= L'9') return 26 + (c - L'0');
  return -1;
}

bool HasAttribute(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  return element && HTMLayoutGetAttributeByName(element, name, &value) == HL_OK && value;
}

UINT ControlType(HELEMENT element) {
  UINT type = CTL_NO;
  if (element) HTMLayoutControlGetType(element, &type);
  return type;
}

HELEMENT Parent(HELEMENT element) {
  HELEMENT parent = nullptr;
  if (element) HTMLayoutGetParentElement(element, &parent);
  return parent;
}

HELEMENT PreviousSibling(HELEMENT element) {
  HELEMENT sibling = nullptr;
  if (element) HTMLayoutGetPrevSibling(element, &sibling);
  return sibling;
}

bool HasClass(HELEMENT element, LPCWSTR class_selector) { return element && Matches(element, class_selector); }

// The string of a decimal id attribute, from the engine's resource module.
std::wstring StringOf(HELEMENT element, const char* attribute) {
  const UINT id = static_cast<UINT>(std::wcstoul(AttributeText(element, attribute).c_str(), nullptr, 10));
  std::wstring buffer(kStringUnits + 1, L'\0');
  const int length = LoadStringW(DollarResourceModule().Get(), id, buffer.data(), kStringUnits + 1);
  buffer.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return buffer;
}

}  // namespace

bool UsedKeys::Usable(wchar_t c) const {
  const int slot = SlotOf(c);
  return slot >= 0 && !used_[static_cast<std::size_t>(slot)];
}

void UsedKeys::Use(wchar_t c) {
  if (const int slot = SlotOf(c); slot >= 0) used_[static_cast<std::size_t>(slot)] = true;
}

std::vector<HELEMENT> FrameDocuments(HELEMENT root) {
  std::vector<HELEMENT> documents;
  for (HELEMENT frame : AllSelected(root, L"frame")) {
    HELEMENT document = nullptr;
    if (HTMLayoutGetNthChild(frame, 0, &document) == HL_OK && document) documents.push_back(document);
  }
  return documents;
}

std::vector<HELEMENT> Candidates(HELEMENT root) {
  std::vector<HELEMENT> found = AllSelected(root, kCandidates);
  for (HELEMENT document : FrameDocuments(root)) {
    const std::vector<HELEMENT> inner = AllSelected(document, kCandidates);
    found.insert(found.end(), inner.begin(), inner.end());
  }
  return found;
}

bool Excluded(HELEMENT candidate) {
  const UINT type = ControlType(candidate);
  if (type == CTL_BUTTON && AttributeText(candidate, "role") == L"dropdown") return true;
  if (type == CTL_PROGRESS || type == CTL_SLIDER) return true;
  HELEMENT fourth = candidate;
  for (int i = 0; i < 4 && fourth; ++i) fourth = Parent(fourth);
  if (HasClass(fourth, L".list") || HasClass(Parent(fourth), L".list")) return true;
  return HasAttribute(candidate, "no_access_key");
}

std::optional<Label> FindLabel(HELEMENT candidate) {
  if (HasAttribute(candidate, "accesskey_str")) return Label{candidate, StringOf(candidate, "accesskey_str")};
  HELEMENT label = HasAttribute(candidate, "IDS") ? candidate : FirstSelected(candidate, L"[IDS]");
  const HELEMENT start = Matches(candidate, L"input") || Matches(candidate, L"button") ? Parent(candidate) : candidate;
  if (!label) {
    if (!start) return std::nullopt;
    HELEMENT taken = nullptr;
    if (Matches(start, L"td > *")) {
      taken = PreviousSibling(Parent(start));
      if (taken && !HasAttribute(taken, "IDS")) taken = FirstSelected(taken, L"[IDS]");
    } else {
      taken = PreviousSibling(start);
    }
    if (!taken) return std::nullopt;
    label = ControlType(taken) != CTL_NO ? start : taken;
  }
  if (HasAttribute(label, "IDS")) return Label{label, StringOf(label, "IDS")};
  return Label{start, {}};
}

wchar_t ChooseKey(const std::wstring& text, const UsedKeys& used) {
  std::wstring upper = text;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  for (std::size_t i = 0; i < upper.size(); ++i)
    if ((i == 0 || upper[i - 1] == L' ' || upper[i - 1] == L'\n') && used.Usable(upper[i])) return upper[i];
  for (wchar_t c : upper)
    if (used.Usable(c)) return c;
  for (wchar_t c = L'A'; c <= L'Z'; ++c)
    if (used.Usable(c)) return c;
  for (wchar_t c = L'0'; c <= L'9'; ++c)
    if (used.Usable(c)) return c;
  return 0;
}

POINT CapMove(HELEMENT candidate) {
  const UINT type = ControlType(candidate);
  if (type == CTL_CHECKBOX || type == CTL_RADIO) return {6, -4};
  if (Matches(candidate, L".flat_btn")) return {15, 5};
  if (Matches(candidate, L"caption")) return {-16, 0};
  switch (type) {
    case CTL_EDIT: case CTL_NUMERIC: case CTL_TEXTAREA: case CTL_PASSWORD: case CTL_DECIMAL: case CTL_CURRENCY:
    case CTL_DATE: case CTL_TIME: case CTL_MASKED_EDIT: return {0, 2};
    default: break;
  }
  if (type == CTL_DD_SELECT && HasAttribute(candidate, "editable")) return {0, 2};
  if (Matches(candidate, L".edit_cur_item") || Matches(candidate, L".px_combobox > .txt")) return {0, 2};
  return {0, 0};
}

}  // namespace plx::ui::access_keys
