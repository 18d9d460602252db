// Validation before OK: the first element a page marked "[invalid_value]" blocks closing when it has a
// message for the user, which the framework message box shows.
#include <string>

#include "platform/windows.h"
#include "ui/dialog/boxes/pxhtm_message_box.h"
#include "ui/dialog/dialog_elements.h"
#include "ui/dialog/pxhtm_dialog.h"
#include "ui/window/element_lookup.h"

namespace {

// The box takes its text as HTML: the brackets of the message are shown, not parsed.
std::wstring EscapeBrackets(const std::wstring& text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (const wchar_t c : text) {
    if (c == L'<')
      escaped += L"&lt";
    else if (c == L'>')
      escaped += L"&gt";
    else
      escaped += c;
  }
  return escaped;
}

}  // namespace

bool PxHtm_Dialog::ValidateValues(HELEMENT root) {
  HELEMENT invalid = plx::ui::window::FirstSelected(root, L"*[invalid_value]");
  if (!invalid) return true;
  LPCWSTR message_id = nullptr;
  HTMLayoutGetAttributeByName(invalid, "message_id", &message_id);
  const std::wstring message = message_id ? plx::ui::dialog::InnerText(plx::ui::window::FirstVisited(root, nullptr, "id", message_id))
                                          : plx::ui::window::AttributeText(invalid, "error_message");
  // The mark alone does not block closing.
  if (message.empty()) return true;
  // Kept while the box runs its loop: the page may change under it.
  const htmlayout::dom_element held(invalid);
  ShowFrameworkMessageBox(EscapeBrackets(message).c_str(), MB_OK, HostServices(), 0, false, m_hWnd);
  HTMLayoutSetFocusElement(held.get());
  return false;
}
