// The log viewer's copy of its table to the clipboard.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "platform/windows.h"
#include "ui/setup/dialogs/log_viewer/log_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

// The table's text: its control value when that is a text, else the text of its content (the engine gives an
// element without a control no value of its own).
std::wstring TableText(HELEMENT table) {
  HL_VALUE value{HL_T_UNDEFINED, 0, 0, nullptr};
  if (HTMLayoutControlGetValue(table, &value) == HL_OK && value.type == HL_T_STRING && value.string_value)
    return value.string_value;
  return plx::ui::window::InnerText(table);
}

}  // namespace

void LogWnd::CopyToClipboard() {
  HELEMENT table = GetElementById("tb_log");
  if (!table) return;
  // CF_UNICODETEXT holds UTF-16 units: two bytes each, whatever the size of this build's wchar_t.
  std::vector<std::uint8_t> units = plx::platform::to_utf16le(TableText(table));
  units.insert(units.end(), {0, 0});
  if (!OpenClipboard(m_hWnd)) return;
  EmptyClipboard();
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units.size())) {
    if (void* at = GlobalLock(block)) {
      std::memcpy(at, units.data(), units.size());
      GlobalUnlock(block);
      // The clipboard owns the block once it takes it.
      if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
}
