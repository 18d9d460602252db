// What the installation and uninstallation progress pages write the same way: a text control's value, the
// percent on the "progress" bar and its "percent" text with the taskbar button's progress, and the taskbar
// button's progress state.
//
// Threading: GUI thread only (they touch the setup window's elements and its taskbar list).
#pragma once

#include <cstdint>
#include <string>

#include "platform/htmlayout.h"

namespace setup_progress {

inline constexpr std::uint32_t kMaxPercent = 100;

// The control value of `element` as text, redrawn; nothing without the element.
void SetTextValue(HELEMENT element, const std::wstring& text);
// Shows `percent` (at most 100) as the bar's attribute "value" and control value, as the text's value with "%",
// and on the setup window's taskbar button; a missing element is skipped. Answers the percent shown.
std::uint32_t ShowPercent(HELEMENT bar, HELEMENT text, std::uint32_t percent);
// The taskbar button's progress state (a TBPFLAG), when the setup window has its taskbar list.
void SetTaskbarState(int state);

}  // namespace setup_progress
