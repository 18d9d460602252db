// Fuzz target: the reader of dialog templates over arbitrary resource bytes. What it accepts it must read
// again, alike, from no more than the header it says it read.
#include <cstdint>
#include <cstdlib>

#include "platform/gui/dialogs/dialog_templates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using plx::platform::detail::read_dialog_template;
  const auto t = read_dialog_template(data, size);
  if (!t) return 0;
  if (t->header_bytes > size) std::abort();
  const auto again = read_dialog_template(data, t->header_bytes);
  if (!again || again->style != t->style || again->ex_style != t->ex_style || again->items != t->items ||
      again->title != t->title || again->typeface != t->typeface || again->window_class.text != t->window_class.text ||
      again->menu.ordinal != t->menu.ordinal || again->header_bytes != t->header_bytes) {
    std::abort();
  }
  return 0;
}
