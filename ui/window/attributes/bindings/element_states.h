// [REG] remembered element states: the checked, current, expanded and collapsed bits of an element kept in
// the application's settings store under "<page name>:<REG value>", so that the same REG name on two pages
// gives two keys.
//
// Threading: the GUI thread of the window that holds the element.
#pragma once

#include <string>

#include "platform/htmlayout.h"
#include "ui/window/attributes/attribute_services.h"

namespace plx::ui::attributes {

// The state bits remembered: current 0x20, checked 0x40, expanded 0x200, collapsed 0x400.
inline constexpr UINT kRememberedStates = STATE_CURRENT | STATE_CHECKED | STATE_EXPANDED | STATE_COLLAPSED;

// The settings key of an element with "REG"; none without it.
std::optional<std::wstring> StateKey(HELEMENT element, const std::wstring& page_name);
void SaveState(HELEMENT element, const std::wstring& page_name, AttributeServices& services);
// Clears the remembered bits and sets the stored ones when the store has the element's key.
void RestoreState(HELEMENT element, const std::wstring& page_name, AttributeServices& services);

}  // namespace plx::ui::attributes
