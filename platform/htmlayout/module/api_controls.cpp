// Exported functions: control types and typed values (behaviours first, then the built-in control).
#include "platform/htmlayout/controls/controls.h"
#include "platform/htmlayout/events/event_routing.h"
#include "platform/htmlayout/module/api_checks.h"

using namespace plx::htmlayout;

extern "C" {

HLRESULT WINAPI HTMLayoutControlGetType(HELEMENT handle, UINT* type) {
  return answer(handle, type, [](element& e) { return control_type(e); }, false);
}

HLRESULT WINAPI HTMLayoutControlGetValue(HELEMENT handle, HL_VALUE* value) {
  element* e = nullptr;
  if (!value) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  HL_VALUE_PARAMS call{{GET_VALUE}, {HL_T_UNDEFINED, 0, 0, nullptr}};
  if (call_handlers(*e, HANDLE_METHOD_CALL, &call.method)) {
    *value = call.value;
    return HL_OK;
  }
  control_value(*e, *value);
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutControlSetValue(HELEMENT handle, const HL_VALUE* value) {
  element* e = nullptr;
  if (!value || value->type > HL_T_STRING) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  HL_VALUE_PARAMS call{{SET_VALUE}, *value};
  if (call_handlers(*e, HANDLE_METHOD_CALL, &call.method)) return HL_OK;
  if (!set_control_value(*e, *value)) return HL_BAD_PARAMETER;
  // An element without a control shows a text value as its content, as the engine draws it.
  if (control_type(*e) == CTL_NO && value->type == HL_T_STRING) {
    drop_content(*e);
    if (value->string_value) e->append_text(value->string_value);
  }
  return HL_OK;
}

}  // extern "C"
