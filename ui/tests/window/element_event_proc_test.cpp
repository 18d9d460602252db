// The framework's element event procedure: each event group reaches its operation of the handler given as
// tag, a method call with the script-call id reaches the script-call operation, initialisation commands
// other than detach and attach count as handled without a call, size and unknown groups as not handled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/htmlayout_sdk.h"
#include "ui/window/element_event_proc.h"

namespace {

// Answers TRUE from every operation and records which one was called.
class recorder : public htmlayout::event_handler {
 public:
  recorder() : event_handler(0xFFFF) {}
  void detached(HELEMENT) override { calls.push_back("detached"); }
  void attached(HELEMENT) override { calls.push_back("attached"); }
  BOOL handle_mouse(HELEMENT, HL_MOUSE_PARAMS&) override { return note("mouse"); }
  BOOL handle_key(HELEMENT, HL_KEY_PARAMS&) override { return note("key"); }
  BOOL handle_focus(HELEMENT, HL_FOCUS_PARAMS&) override { return note("focus"); }
  BOOL handle_timer(HELEMENT, HL_TIMER_PARAMS&) override { return note("timer"); }
  void handle_size(HELEMENT) override { calls.push_back("size"); }
  BOOL handle_scroll(HELEMENT, HL_SCROLL_PARAMS&) override { return note("scroll"); }
  BOOL handle_draw(HELEMENT, HL_DRAW_PARAMS&) override { return note("draw"); }
  BOOL handle_method_call(HELEMENT, HL_METHOD_PARAMS&) override { return note("method"); }
  BOOL handle_script_call(HELEMENT, HL_SCRIPT_CALL_PARAMS&) override { return note("script"); }
  BOOL handle_event(HELEMENT, HL_BEHAVIOR_EVENT_PARAMS&) override { return note("event"); }
  BOOL handle_data_arrived(HELEMENT, HL_DATA_ARRIVED_PARAMS&) override { return note("data"); }
  BOOL note(const char* what) {
    calls.push_back(what);
    return TRUE;
  }
  std::vector<std::string> calls;
};

struct group_case {
  UINT group;
  UINT code;  // the initialisation command or the method id
  const char* called;  // none when no operation is called
  BOOL result;
};

TEST(element_event_proc, EachGroupReachesItsOperation) {
  const group_case cases[] = {
      {HANDLE_INITIALIZATION, BEHAVIOR_DETACH, "detached", TRUE},
      {HANDLE_INITIALIZATION, BEHAVIOR_ATTACH, "attached", TRUE},
      {HANDLE_INITIALIZATION, 2, nullptr, TRUE},
      {HANDLE_MOUSE, 0, "mouse", TRUE},
      {HANDLE_KEY, 0, "key", TRUE},
      {HANDLE_FOCUS, 0, "focus", TRUE},
      {HANDLE_TIMER, 0, "timer", TRUE},
      {HANDLE_SIZE, 0, "size", FALSE},
      {HANDLE_SCROLL, 0, "scroll", TRUE},
      {HANDLE_DRAW, 0, "draw", TRUE},
      {HANDLE_METHOD_CALL, DO_CLICK, "method", TRUE},
      {HANDLE_METHOD_CALL, SCRIPT_CALL, "script", TRUE},
      {HANDLE_BEHAVIOR_EVENT, 0, "event", TRUE},
      {HANDLE_DATA_ARRIVED, 0, "data", TRUE},
      {0x400, 0, nullptr, FALSE},
  };
  for (const group_case& c : cases) {
    recorder handler;
    // A record large enough for every group's parameters, its first field the command or method id.
    union {
      HL_INIT_PARAMS init;
      HL_MOUSE_PARAMS mouse;
      HL_KEY_PARAMS key;
      HL_FOCUS_PARAMS focus;
      HL_TIMER_PARAMS timer;
      HL_SCROLL_PARAMS scroll;
      HL_DRAW_PARAMS draw;
      HL_SCRIPT_CALL_PARAMS script;
      HL_BEHAVIOR_EVENT_PARAMS event;
      HL_DATA_ARRIVED_PARAMS data;
    } params{};
    if (c.group == HANDLE_METHOD_CALL) params.script.method.method = c.code;
    else params.init.code = c.code;
    EXPECT_EQ(PxElementEventProc(&handler, nullptr, c.group, &params), c.result) << c.group << " " << c.code;
    EXPECT_EQ(handler.calls, c.called ? std::vector<std::string>{c.called} : std::vector<std::string>{})
        << c.group << " " << c.code;
  }
  EXPECT_FALSE(PxElementEventProc(nullptr, nullptr, HANDLE_MOUSE, nullptr)) << "no handler, nothing handled";
}

}  // namespace
