// Event routing: sinking then bubbling then the window, "handled" ends the route, disabled ancestors take the
// clicks, posted events after the current dispatch, method calls, element timers and handlers that change the
// tree on the way.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/htmlayout/tests/html_test_window.h"
#include "tests/support/gui_thread.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::testing;

constexpr const char* k_page =
    "<html><body #body><div #dlg_bottom><button #next>Next</button></div><p #other>o</p></body></html>";

// One recording handler: its name, what it answers, and the shared journal.
struct recorder {
  std::string name;
  std::vector<std::string>* journal;
  UINT answer_group = ~0u;  // the group it answers TRUE for (with answer_code)
  UINT answer_code = ~0u;
  int timer_ticks_left = 0;
};

BOOL CALLBACK record_proc(LPVOID tag, HELEMENT, UINT group, LPVOID params) {
  auto* r = static_cast<recorder*>(tag);
  std::string line = r->name + ":";
  UINT code = 0;
  if (group == HANDLE_INITIALIZATION) {
    code = static_cast<HL_INIT_PARAMS*>(params)->code;
    line += code == BEHAVIOR_ATTACH ? "attached" : "detached";
  } else if (group == HANDLE_BEHAVIOR_EVENT) {
    code = static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params)->code;
    line += (code & HL_HANDLED) ? "handled" : (code & HL_SINKING) ? "sink" : "bubble";
    line += std::to_string(code & 0x7FFF);
  } else if (group == HANDLE_METHOD_CALL) {
    code = static_cast<HL_METHOD_PARAMS*>(params)->method;
    line += "method" + std::to_string(code);
  } else if (group == HANDLE_TIMER) {
    line += "timer" + std::to_string(static_cast<HL_TIMER_PARAMS*>(params)->id);
    r->journal->push_back(line);
    return --r->timer_ticks_left > 0;
  }
  r->journal->push_back(line);
  return group == r->answer_group && code == r->answer_code;
}

class event_routing_test : public html_view_test {
 protected:
  std::string page() const override { return k_page; }
  // Recorders live as long as the fixture: the window's destruction in TearDown still tells them.
  recorder& make(const std::string& name) { return recorders_.emplace_back(recorder{name, &journal_}); }
  void attach(const wchar_t* id, recorder& r, UINT mask) {
    ASSERT_EQ(HTMLayoutAttachEventHandler(id ? find(id) : root_, record_proc, &r, mask), HL_OK);
  }
  BOOL send(const wchar_t* id, UINT code) {
    BOOL handled = 2;
    EXPECT_EQ(HTMLayoutSendEvent(find(id), code, nullptr, 0, &handled), HL_OK);
    return handled;
  }
  std::string journal() {
    std::string out;
    for (const std::string& line : journal_) out += (out.empty() ? "" : " ") + line;
    journal_.clear();
    return out;
  }
  std::vector<std::string> journal_;
  std::deque<recorder> recorders_;
};

TEST_F(event_routing_test, EventsSinkThenBubbleThenReachTheWindowUntilOneIsHandled) {
  recorder& root = make("root");
  recorder& body = make("body");
  recorder& next = make("next");
  recorder& win = make("window");
  recorder& keys_only = make("keys");
  attach(nullptr, root, HANDLE_BEHAVIOR_EVENT);
  attach(L"body", body, HANDLE_BEHAVIOR_EVENT | HANDLE_METHOD_CALL);
  attach(L"next", next, HANDLE_BEHAVIOR_EVENT);
  attach(L"next", keys_only, HANDLE_KEY);
  ASSERT_EQ(HTMLayoutWindowAttachEventHandler(window_, record_proc, &win, HANDLE_BEHAVIOR_EVENT), HL_OK);
  EXPECT_EQ(journal(), "root:attached body:attached next:attached keys:attached");

  EXPECT_FALSE(send(L"next", BUTTON_CLICK));
  EXPECT_EQ(journal(), "window:sink0 root:sink0 body:sink0 next:sink0 next:bubble0 body:bubble0 root:bubble0 "
                       "window:bubble0")
      << "the group mask keeps the key handler out";

  body.answer_group = HANDLE_BEHAVIOR_EVENT;
  body.answer_code = BUTTON_CLICK;  // the bubbling code: sinking passes, bubbling stops at the body
  EXPECT_TRUE(send(L"next", BUTTON_CLICK));
  EXPECT_EQ(journal(), "window:sink0 root:sink0 body:sink0 next:sink0 next:bubble0 body:bubble0 window:handled0");
  body.answer_code = BUTTON_CLICK | HL_SINKING;
  EXPECT_TRUE(send(L"next", BUTTON_CLICK));
  EXPECT_EQ(journal(), "window:sink0 root:sink0 body:sink0 window:handled0");
  // The window's handler ending the route in the sinking phase: nobody else hears it, nor is it told again.
  body.answer_code = ~0u;
  win.answer_group = HANDLE_BEHAVIOR_EVENT;
  win.answer_code = BUTTON_CLICK | HL_SINKING;
  EXPECT_TRUE(send(L"next", BUTTON_CLICK));
  EXPECT_EQ(journal(), "window:sink0");
  win.answer_code = ~0u;
  body.answer_code = BUTTON_CLICK | HL_SINKING;

  // A disabled ancestor: the click reaches nobody; other events still travel.
  HTMLayoutSetElementState(find(L"dlg_bottom"), STATE_DISABLED, 0, TRUE);
  EXPECT_FALSE(send(L"next", BUTTON_CLICK));
  EXPECT_EQ(journal(), "");
  BOOL enabled = TRUE;
  EXPECT_EQ(HTMLayoutIsElementEnabled(find(L"next"), &enabled), HL_OK);
  EXPECT_FALSE(enabled);
  body.answer_code = ~0u;
  EXPECT_FALSE(send(L"next", HL_FIRST_APPLICATION_EVENT + 2));
  EXPECT_EQ(journal(), "window:sink258 root:sink258 body:sink258 next:sink258 next:bubble258 body:bubble258 "
                       "root:bubble258 window:bubble258");

  // Method calls: the element's handlers in attach order, then the window's.
  HL_METHOD_PARAMS call{GET_VALUE};
  EXPECT_EQ(HTMLayoutCallBehaviorMethod(find(L"body"), &call), HL_OK_NOT_HANDLED);
  EXPECT_EQ(journal(), "body:method253");
  body.answer_group = HANDLE_METHOD_CALL;
  body.answer_code = GET_VALUE;
  EXPECT_EQ(HTMLayoutCallBehaviorMethod(find(L"body"), &call), HL_OK);
  journal();

  // Detached again, deepest first, when the document goes.
  EXPECT_EQ(HTMLayoutDetachEventHandler(find(L"next"), record_proc, &keys_only), HL_OK);
  EXPECT_EQ(journal(), "keys:detached");
  ASSERT_TRUE(load_page(window_, "<p>new</p>"));
  EXPECT_EQ(journal(), "next:detached body:detached root:detached");
}

TEST_F(event_routing_test, PostedEventsArriveAfterTheCurrentDispatchInPostOrder) {
  struct poster {
    HELEMENT next;
    std::vector<std::string>* journal;
  };
  poster p{find(L"next"), &journal_};
  // The body's handler posts two events to #next while it handles the first click.
  HL_EVENT_PROC posting = [](LPVOID tag, HELEMENT, UINT group, LPVOID params) -> BOOL {
    auto* p = static_cast<poster*>(tag);
    if (group != HANDLE_BEHAVIOR_EVENT) return FALSE;
    const UINT code = static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params)->code;
    if (code == BUTTON_CLICK) {
      HTMLayoutPostEvent(p->next, HL_FIRST_APPLICATION_EVENT + 1, nullptr, 0);
      HTMLayoutPostEvent(p->next, HL_FIRST_APPLICATION_EVENT + 2, nullptr, 0);
      p->journal->push_back("posted");
    } else if (!(code & HL_SINKING)) {
      p->journal->push_back("body:got" + std::to_string(code));
    }
    return FALSE;
  };
  ASSERT_EQ(HTMLayoutAttachEventHandler(find(L"body"), posting, &p, HANDLE_BEHAVIOR_EVENT), HL_OK);
  send(L"next", BUTTON_CLICK);
  EXPECT_EQ(journal(), "posted") << "nothing delivered inside the dispatch";
  EXPECT_TRUE(wait_for_gui([&] { return journal_.size() >= 2; }, 5000));
  EXPECT_EQ(journal(), "body:got257 body:got258");

  // A handler deleting the target on the way: the deleted element gets nothing more, handles stay valid.
  HELEMENT next = find(L"next");
  HTMLayout_UseElement(next);
  struct deleter {
    HELEMENT victim;
  } d{next};
  HL_EVENT_PROC deleting = [](LPVOID tag, HELEMENT, UINT group, LPVOID) -> BOOL {
    if (group == HANDLE_BEHAVIOR_EVENT) HTMLayoutDeleteElement(static_cast<deleter*>(tag)->victim);
    return FALSE;
  };
  recorder& on_next = make("next");
  attach(L"next", on_next, HANDLE_BEHAVIOR_EVENT);
  ASSERT_EQ(HTMLayoutAttachEventHandler(root_, deleting, &d, HANDLE_BEHAVIOR_EVENT), HL_OK);
  recorder& after_deleting = make("root-after");  // the root's next handler in the same pass
  attach(nullptr, after_deleting, HANDLE_BEHAVIOR_EVENT);
  journal();
  BOOL handled = TRUE;
  EXPECT_EQ(HTMLayoutSendEvent(next, HL_FIRST_APPLICATION_EVENT, nullptr, 0, &handled), HL_OK);
  EXPECT_FALSE(handled);
  EXPECT_EQ(journal(), "next:detached")
      << "deleted in the sinking phase at the root: detached, and the route ends there";
  UINT count = 0;
  EXPECT_EQ(HTMLayoutGetChildrenCount(next, &count), HL_NOT_IN_DOCUMENT);
  HTMLayout_UnuseElement(next);
  DestroyWindow(window_);  // while the posting and deleting handlers' records still live
}

TEST_F(event_routing_test, AnElementTimerFiresUntilItsHandlerAnswersFalse) {
  recorder& ticking = make("tick");
  ticking.timer_ticks_left = 3;
  attach(L"other", ticking, HANDLE_TIMER);
  journal();
  ASSERT_EQ(HTMLayoutSetTimerEx(find(L"other"), 500, 7), HL_OK);
  EXPECT_TRUE(wait_for_gui([&] { return journal_.size() >= 3; }, 20000));
  // Stopped by its third answer: no fourth tick in a further second and a half of machine time.
  wait_for_gui([] { return false; }, 1500);
  EXPECT_EQ(journal(), "tick:timer7 tick:timer7 tick:timer7");

  // 0 ms stops a running timer.
  ticking.timer_ticks_left = 1000;
  ASSERT_EQ(HTMLayoutSetTimer(find(L"other"), 500), HL_OK);
  EXPECT_TRUE(wait_for_gui([&] { return !journal_.empty(); }, 20000));
  ASSERT_EQ(HTMLayoutSetTimer(find(L"other"), 0), HL_OK);
  journal();
  wait_for_gui([] { return false; }, 1500);
  EXPECT_EQ(journal(), "");
}

}  // namespace
