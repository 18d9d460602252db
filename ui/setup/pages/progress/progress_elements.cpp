// The progress pages' common writes: the text value, the percent on bar, text and taskbar button, the state.
#include "ui/setup/pages/progress/progress_elements.h"

#include <algorithm>

#include "platform/windows.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/window/setup_wnd.h"

namespace setup_progress {

namespace {

// Null before the application exists or while it has no main window; callers also check for the
// taskbar list.
SetupWnd* MainWindow() {
  SetupApp* app = SetupApp::Current();
  return app ? app->MainWindow() : nullptr;
}

}  // namespace

void SetTextValue(HELEMENT element, const std::wstring& text) {
  if (!element) return;
  HL_VALUE value{};
  value.type = HL_T_STRING;
  // The value borrows the string's buffer, so `text` has to stay alive until the control has been
  // set.
  value.string_value = text.c_str();
  HTMLayoutControlSetValue(element, &value);
  HTMLayoutUpdateElement(element, FALSE);
}

std::uint32_t ShowPercent(HELEMENT bar, HELEMENT text, std::uint32_t percent) {
  // 130 is shown as "100%". The capped number is returned so that the caller can remember what the
  // page really displays.
  const std::uint32_t shown = std::min(percent, kMaxPercent);
  const std::wstring decimal = std::to_wstring(shown);
  if (bar) {
    HTMLayoutSetAttributeByName(bar, "value", decimal.c_str());
    HL_VALUE value{};
    value.type = HL_T_INT;
    value.int_value = static_cast<INT>(shown);
    HTMLayoutControlSetValue(bar, &value);
    HTMLayoutUpdateElement(bar, TRUE);
  }
  if (text) {
    SetTextValue(text, decimal + L"%");
    HTMLayoutUpdateElement(text, TRUE);
  }
  // The total passed is kMaxPercent, so the button's fill matches the bar. This happens even when
  // both elements are missing.
  if (SetupWnd* window = MainWindow(); window && window->TaskbarList())
    window->TaskbarList()->SetProgressValue(window->m_hWnd, shown, kMaxPercent);
  return shown;
}

// The state is passed as a plain int and cast here, so it must be a real TBPFLAG value.
void SetTaskbarState(int state) {
  if (SetupWnd* window = MainWindow(); window && window->TaskbarList())
    window->TaskbarList()->SetProgressState(window->m_hWnd, static_cast<TBPFLAG>(state));
}

}  // namespace setup_progress
