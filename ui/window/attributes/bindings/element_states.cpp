#include "ui/window/attributes/bindings/element_states.h"

#include <cstdint>

#include "ui/window/attributes/element_queries.h"

namespace plx::ui::attributes {

std::optional<std::wstring> StateKey(HELEMENT element, const std::wstring& page_name) {
  const std::optional<std::wstring> reg = Attribute(element, "REG");
  if (!reg) return std::nullopt;
  return page_name + L":" + *reg;
}

void SaveState(HELEMENT element, const std::wstring& page_name, AttributeServices& services) {
  const std::optional<std::wstring> key = StateKey(element, page_name);
  if (!key) return;
  UINT state = 0;
  if (HTMLayoutGetElementState(element, &state) != HL_OK) return;
  const std::uint32_t bits = state & kRememberedStates;
  services.SaveSetting(*key, &bits, sizeof bits);
}

void RestoreState(HELEMENT element, const std::wstring& page_name, AttributeServices& services) {
  const std::optional<std::wstring> key = StateKey(element, page_name);
  if (!key) return;
  std::uint32_t bits = 0;
  if (services.LoadSetting(*key, &bits, sizeof bits) != 0) return;
  HTMLayoutSetElementState(element, 0, kRememberedStates, TRUE);
  // The store is outside the page: only the bits that were saved come back.
  HTMLayoutSetElementState(element, bits & kRememberedStates, 0, TRUE);
}

}  // namespace plx::ui::attributes
