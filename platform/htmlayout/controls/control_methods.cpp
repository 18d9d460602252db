// Built-in methods.
#include "platform/htmlayout/controls/control_methods.h"

#include "platform/htmlayout/controls/control_clicks.h"
#include "platform/htmlayout/controls/controls.h"
#include "platform/htmlayout/controls/edit_controls.h"

namespace plx::htmlayout {

HLRESULT builtin_method(element& e, HL_METHOD_PARAMS* params) {
  switch (params->method) {
    case DO_CLICK:
      return click_element(e) ? HL_OK : HL_OK_NOT_HANDLED;
    case TEXT_SELECTION_GET:
    case TEXT_SELECTION_SET: {
      if (!takes_typing(e, control_type(e))) return HL_OK_NOT_HANDLED;
      auto* p = reinterpret_cast<HL_TEXT_SELECTION_PARAMS*>(params);
      if (params->method == TEXT_SELECTION_SET) set_text_selection(e, p->selection_start, p->selection_end);
      get_text_selection(e, *p);
      return HL_OK;
    }
    default:
      return HL_OK_NOT_HANDLED;
  }
}

}  // namespace plx::htmlayout
