// The access-key hints' switches and keys: the assignment at Alt, the hint delay, the keys that click a
// control, and hiding.
#include "ui/behaviors/access_keys.h"

#include <cwctype>
#include <string>

#include "platform/gui/windows/window_input.h"
#include "platform/windows.h"

#include "ui/behaviors/access_keys_labels.h"
#include "ui/window/element_lookup.h"

namespace {

namespace keys = plx::ui::access_keys;

bool IsRoot(HELEMENT element) {
  HELEMENT parent = nullptr;
  return element && HTMLayoutGetParentElement(element, &parent) == HL_OK && !parent;
}

void InvalidateWindowOf(HELEMENT element) {
  HWND window = nullptr;
  if (HTMLayoutGetElementHwnd(element, &window, TRUE) == HL_OK && window) InvalidateRect(window, nullptr, FALSE);
}

void AssignKeys(HELEMENT root) {
  keys::UsedKeys used;
  for (HELEMENT candidate : keys::Candidates(root)) {
    HTMLayoutSetAttributeByName(candidate, "accesskey", L"");
    if (keys::Excluded(candidate)) continue;
    const std::optional<keys::Label> label = keys::FindLabel(candidate);
    if (!label) continue;
    const wchar_t key = keys::ChooseKey(label->text, used);
    if (!key) continue;
    used.Use(key);
    const wchar_t text[] = {key, L'\0'};
    HTMLayoutSetAttributeByName(candidate, "accesskey", text);
  }
}

// Clicks the enabled, visible control that carries the key in the frame's document.
bool TryKeyInFrame(HELEMENT document, UINT key_code) {
  const wchar_t key = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(key_code)));
  const std::wstring selector = L"[accesskey='" + std::wstring(1, key) + L"']";
  HELEMENT control = plx::ui::window::FirstSelected(document, selector.c_str());
  if (!control) return false;
  BOOL enabled = FALSE, shown = FALSE;
  HTMLayoutIsElementEnabled(control, &enabled);
  HTMLayoutIsElementVisible(control, &shown);
  if (!enabled || !shown) return false;
  UINT type = CTL_NO;
  HTMLayoutControlGetType(control, &type);
  if (type == CTL_DD_SELECT) HTMLayoutSetElementState(control, STATE_TABFOCUS, 0, FALSE);
  HL_METHOD_PARAMS click{DO_CLICK};
  HTMLayoutCallBehaviorMethod(control, &click);
  return true;
}

}  // namespace

void accesskeys::attached(HELEMENT element) {
  if (!IsRoot(element)) return;
  active = toggle = visible = false;
}

void accesskeys::Hide(HELEMENT root) {
  active = false;
  visible = false;
  InvalidateWindowOf(root);
}

BOOL accesskeys::handle_key(HELEMENT element, HL_KEY_PARAMS& params) {
  if (!IsRoot(element)) return FALSE;
  if (params.code == (KEY_UP | HL_SINKING) && params.key_code == VK_MENU && toggle) {
    Hide(element);
    toggle = false;
    return FALSE;
  }
  if (params.code == (KEY_DOWN | HL_SINKING)) {
    if (params.key_code == VK_MENU) {
      if (active) {
        toggle = true;
      } else {
        active = true;
        AssignKeys(element);
        HTMLayoutSetTimer(element, kHintDelay);
        toggle = false;
      }
      return FALSE;
    }
    if (params.key_code == VK_ESCAPE && active) {
      Hide(element);
      toggle = false;
      return TRUE;
    }
    return FALSE;
  }
  const bool with_alt = params.code == KEY_DOWN && (params.key_state & HL_ALT_KEY) && params.key_code != VK_MENU;
  if (!active || (params.code != KEY_CHAR && !with_alt)) return FALSE;
  for (HELEMENT document : plx::ui::access_keys::FrameDocuments(element)) {
    if (!TryKeyInFrame(document, params.key_code)) continue;
    Hide(element);
    return TRUE;
  }
  return FALSE;
}

BOOL accesskeys::handle_timer(HELEMENT element) {
  // Hidden before the delay ran out (Esc, a click, the focus lost): the caps stay away.
  if (!active) return FALSE;
  visible = true;
  InvalidateWindowOf(element);
  return FALSE;
}
