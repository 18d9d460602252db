// Test helpers for the built-in controls: a view whose `#body` journals the bubbling behaviour events as
// "name target source" lines, and clicks, keys, states and values by element id.
//
// Thread safety: the window and its elements belong to the test's thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/gui/messages/window_messages.h"
#include "platform/gui/windows/window_input.h"
#include "platform/htmlayout/tests/html_test_window.h"

namespace plx::testing {

inline std::string event_name(UINT code) {
  switch (code) {
    case BUTTON_CLICK: return "click";
    case BUTTON_STATE_CHANGED: return "state";
    case EDIT_VALUE_CHANGING: return "changing";
    case EDIT_VALUE_CHANGED: return "changed";
    case SELECT_SELECTION_CHANGED: return "selection";
    case POPUP_REQUEST: return "request";
    case POPUP_READY: return "ready";
    case POPUP_DISMISSED: return "dismissed";
    case MENU_ITEM_ACTIVE: return "active";
    case MENU_ITEM_CLICK: return "item";
    default: return std::to_string(code);
  }
}

// A popup ready whose target is not in the popup state is marked "(not shown)".
inline BOOL CALLBACK journal_events(LPVOID tag, HELEMENT, UINT group, LPVOID params) {
  auto* p = static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params);
  if (group != HANDLE_BEHAVIOR_EVENT || (p->code & HL_SINKING)) return FALSE;
  std::string line = event_name(p->code) + " " + platform::to_utf8(attribute_of(p->target, "id")) + " " +
                     (p->source ? platform::to_utf8(attribute_of(p->source, "id")) : "-");
  UINT state = 0;
  HTMLayoutGetElementState(p->target, &state);
  if (p->code == POPUP_READY && !(state & STATE_POPUP)) line += " (not shown)";
  static_cast<std::vector<std::string>*>(tag)->push_back(line);
  return FALSE;
}

using lines = std::vector<std::string>;

class control_view_test : public html_view_test {
 protected:
  void SetUp() override {
    html_view_test::SetUp();
    ASSERT_EQ(HTMLayoutAttachEventHandler(find(L"body"), journal_events, &lines_, HANDLE_BEHAVIOR_EVENT), HL_OK);
  }
  HLRESULT click(const wchar_t* id) {
    HL_METHOD_PARAMS p{DO_CLICK};
    return HTMLayoutCallBehaviorMethod(find(id), &p);
  }
  void key(WPARAM k) { SendMessageW(window_, WM_KEYDOWN, k, 0); }
  // The events journalled since the last call.
  lines take() { return std::exchange(lines_, {}); }
  bool has_state(const wchar_t* id, UINT bit) {
    UINT s = 0;
    HTMLayoutGetElementState(find(id), &s);
    return (s & bit) != 0;
  }
  // The control value as text: "<undefined>" for none, "<not a string>" for another type.
  std::wstring value_of(const wchar_t* id) {
    HL_VALUE v{99, 0, 0, nullptr};
    EXPECT_EQ(HTMLayoutControlGetValue(find(id), &v), HL_OK);
    if (v.type == HL_T_UNDEFINED) return L"<undefined>";
    return v.type == HL_T_STRING && v.string_value ? v.string_value : L"<not a string>";
  }

  lines lines_;
};

}  // namespace plx::testing
