// The C++ layer: the behaviour chain and its lookup, and an event_handler receiving its groups through the
// engine's procedure (attach and detach, events, method and script calls, timers by id).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/htmlayout/tests/html_test_window.h"
#include "platform/gui/dialogs/dialogs.h"
#include "platform/htmlayout_sdk.h"

namespace {

using namespace plx::testing;

// Records the calls a behaviour receives as lines of text, so that a test can compare their kind
// and order in one go. Constructing an object puts it on a global chain, where head and find see
// it, and destroying it takes it off. Attached to an element through element_proc, with the object
// as the tag, it gets the groups of its subscription from the engine. The script call also returns
// a fixed integer, which shows that a result travels back to the caller.
class journal_behavior : public htmlayout::behavior {
 public:
  // Script calls need no flag of their own: they come in with the HANDLE_METHOD_CALL group.
  explicit journal_behavior(const char* name)
      : behavior(HANDLE_BEHAVIOR_EVENT | HANDLE_METHOD_CALL | HANDLE_TIMER, name) {}
  void attached(HELEMENT) override { lines.push_back("attached"); }
  void detached(HELEMENT) override { lines.push_back("detached"); }
  BOOL handle_event(HELEMENT, HL_BEHAVIOR_EVENT_PARAMS& p) override {
    lines.push_back("event " + std::to_string(p.code));
    // The answer is TRUE just for the plain code. A click arrives twice, first with the sinking
    // bit added, which is not equal and so passes on, then as BUTTON_CLICK itself, which is
    // reported as handled.
    return p.code == BUTTON_CLICK;
  }
  BOOL handle_method_call(HELEMENT, HL_METHOD_PARAMS& p) override {
    lines.push_back("method " + std::to_string(p.method));
    return TRUE;
  }
  BOOL handle_script_call(HELEMENT, HL_SCRIPT_CALL_PARAMS& p) override {
    lines.push_back(std::string("script ") + p.name);
    p.result = {HL_T_INT, 42, 0, nullptr};
    return TRUE;
  }
  std::vector<std::string> lines;
};

// Objects of one source file are constructed in the order they are defined, so form goes on the
// chain last and is its head. Another global behaviour defined after it here would change what the
// first test finds.
journal_behavior first("PxBehav_Test");
journal_behavior second("PxBehav_Other");
htmlayout::form_ex form;

TEST(sdk_layer_test, TheChainHoldsEveryBehaviourNewestFirst) {
  EXPECT_EQ(htmlayout::behavior::head(), &form);
  EXPECT_EQ(htmlayout::behavior::find("PxBehav_Test"), &first);
  EXPECT_EQ(htmlayout::behavior::find("PxBehav_Other"), &second);
  EXPECT_EQ(htmlayout::behavior::find("pxbehav_test"), nullptr) << "names compare exactly";
  EXPECT_EQ(htmlayout::behavior::find("form_ex")->subscription(), HANDLE_BEHAVIOR_EVENT);
}

class sdk_view_test : public html_view_test {
 protected:
  std::string page() const override { return "<html><body #body><button #next>n</button></body></html>"; }
};

TEST_F(sdk_view_test, AHandlerGetsItsGroupsThroughTheEnginesProcedure) {
  // The engine gets the bare address of b as its tag, so b has to live until the element lets go
  // of it. Deleting the element further down does that before b ends.
  journal_behavior b("PxBehav_Local");
  HELEMENT next = find(L"next");
  ASSERT_EQ(HTMLayoutAttachEventHandler(next, htmlayout::event_handler::element_proc, &b, b.subscription()), HL_OK);
  BOOL handled = FALSE;
  HTMLayoutSendEvent(next, BUTTON_CLICK, nullptr, 0, &handled);
  EXPECT_TRUE(handled);
  HL_METHOD_PARAMS get{GET_VALUE};
  EXPECT_EQ(HTMLayoutCallBehaviorMethod(next, &get), HL_OK);
  // The engine is given the address of the method header inside the larger struct and finds the
  // script call by its SCRIPT_CALL id. The result is written into this same variable, so it can be
  // read after the call.
  HL_SCRIPT_CALL_PARAMS call{{SCRIPT_CALL}, "OsVersion", 0, nullptr, {}};
  EXPECT_EQ(HTMLayoutCallBehaviorMethod(next, &call.method), HL_OK);
  EXPECT_EQ(call.result.type, HL_T_INT);
  EXPECT_EQ(call.result.int_value, 42);
  {
    htmlayout::dom_element held(next);
    // The parent has to be read before the deletion, while the element still has one.
    EXPECT_EQ(held.parent().attribute("id"), L"body");
    HTMLayoutDeleteElement(next);
    EXPECT_EQ(held.attribute("id"), L"next") << "the wrapper keeps the handle valid";
  }
  // The first two event lines are one click: 32768 is the sinking pass, 0 the plain code.
  // "detached" comes last, caused by the deletion and not by the end of b.
  EXPECT_EQ(b.lines, (std::vector<std::string>{"attached", "event 32768", "event 0", "method 253",
                                               "script OsVersion", "detached"}));
  EXPECT_EQ(htmlayout::behavior::find("PxBehav_Local"), &b);
  {
    // A newer behaviour becomes the head for as long as it exists; after the block the head falls
    // back to b.
    journal_behavior passing("PxBehav_Passing");
    EXPECT_EQ(htmlayout::behavior::head(), &passing);
  }
  EXPECT_EQ(htmlayout::behavior::head(), &b) << "a behaviour that went is off the chain";
}

}  // namespace

namespace {

TEST_F(sdk_view_test, PopupsAndThePlainWindowClass) {
  std::vector<UINT> codes;
  HL_EVENT_PROC record = [](LPVOID tag, HELEMENT, UINT group, LPVOID params) -> BOOL {
    auto* p = static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params);
    // Each event passes the root on its way down as well. Dropping the sinking pass leaves one
    // entry per event.
    if (group == HANDLE_BEHAVIOR_EVENT && !(p->code & HL_SINKING))
      static_cast<std::vector<UINT>*>(tag)->push_back(p->code);
    return FALSE;
  };
  HELEMENT popup = nullptr;
  ASSERT_EQ(HTMLayoutCreateElement("popup", L"p", &popup), HL_OK);
  // Index 9 is past the body's single child, so the popup goes to the end.
  ASSERT_EQ(HTMLayoutInsertElement(popup, find(L"body"), 9), HL_OK);
  // The handler sits on the root and hears of the popup's events there. It returns FALSE, so it
  // takes none of them away from others.
  ASSERT_EQ(HTMLayoutAttachEventHandler(root_, record, &codes, HANDLE_BEHAVIOR_EVENT), HL_OK);
  ASSERT_EQ(HTMLayoutShowPopup(popup, find(L"next"), 2), HL_OK);
  HELEMENT shown = nullptr;
  // Depth 1 tests the element itself and no ancestor, which makes this a check of the popup's own
  // state.
  HTMLayoutSelectParentW(popup, L"popup:popup", 1, &shown);
  EXPECT_EQ(shown, popup);
  ASSERT_EQ(HTMLayoutHidePopup(popup), HL_OK);
  ASSERT_EQ(HTMLayoutHidePopup(popup), HL_OK) << "hidden already: nothing more";
  EXPECT_EQ(codes, (std::vector<UINT>{POPUP_READY, POPUP_DISMISSED}));
  // Gives back the count from the creation; the body still holds the popup.
  HTMLayout_UnuseElement(popup);

  LPCWSTR name = HTMLayoutClassNameW();
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(HTMLayoutClassNameW(), name) << "registered once";
  // This window is made from the class name alone, without the fixture, so a page that loads in it
  // shows that the class brings the engine's procedure with it.
  const HWND plain = CreateWindowExW(0, name, L"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_TRUE(load_page(plain, "<p #x>plain</p>"));
  EXPECT_EQ(SendMessageW(plain, WM_GETDLGCODE, 0, 0) & 0x80, 0x80) << "the engine's procedure answers";
  EXPECT_EQ(text_of(root_of(plain)), L"plain");
  DestroyWindow(plain);
  HELEMENT gone = nullptr;
  // Destroying the window took its view along, so the old window handle no longer leads to a root.
  EXPECT_EQ(HTMLayoutGetRootElement(plain, &gone), HL_INVALID_HWND);
}

}  // namespace
