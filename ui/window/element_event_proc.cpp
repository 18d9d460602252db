#include "ui/window/element_event_proc.h"

#include "platform/htmlayout_sdk.h"

BOOL CALLBACK PxElementEventProc(LPVOID tag, HELEMENT element, UINT group, LPVOID params) {
  auto* handler = static_cast<htmlayout::event_handler*>(tag);
  if (!handler) return FALSE;
  switch (group) {
    case HANDLE_INITIALIZATION: {
      const UINT code = static_cast<HL_INIT_PARAMS*>(params)->code;
      if (code == BEHAVIOR_DETACH) handler->detached(element);
      else if (code == BEHAVIOR_ATTACH) handler->attached(element);
      return TRUE;
    }
    case HANDLE_MOUSE: return handler->handle_mouse(element, *static_cast<HL_MOUSE_PARAMS*>(params));
    case HANDLE_KEY: return handler->handle_key(element, *static_cast<HL_KEY_PARAMS*>(params));
    case HANDLE_FOCUS: return handler->handle_focus(element, *static_cast<HL_FOCUS_PARAMS*>(params));
    case HANDLE_TIMER: return handler->handle_timer(element, *static_cast<HL_TIMER_PARAMS*>(params));
    case HANDLE_SIZE: handler->handle_size(element); return FALSE;
    case HANDLE_SCROLL: return handler->handle_scroll(element, *static_cast<HL_SCROLL_PARAMS*>(params));
    case HANDLE_DRAW: return handler->handle_draw(element, *static_cast<HL_DRAW_PARAMS*>(params));
    case HANDLE_METHOD_CALL: {
      auto* method = static_cast<HL_METHOD_PARAMS*>(params);
      if (method->method == SCRIPT_CALL)
        return handler->handle_script_call(element, *reinterpret_cast<HL_SCRIPT_CALL_PARAMS*>(method));
      return handler->handle_method_call(element, *method);
    }
    case HANDLE_BEHAVIOR_EVENT:
      return handler->handle_event(element, *static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params));
    case HANDLE_DATA_ARRIVED:
      return handler->handle_data_arrived(element, *static_cast<HL_DATA_ARRIVED_PARAMS*>(params));
    default: return FALSE;
  }
}
