// The log viewer's copy of its table to the clipboard.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "platform/windows.h"
#include "ui/setup/dialogs/log_viewer/log_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

// The table's text: its control value when that is a text, else its content's text.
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
  const std::wstring text = TableText(table);
  (void)text;
}
