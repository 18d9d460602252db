// Focus and keys: Tab over focusable elements in document order (skipping disabled and hidden ones),
// focus events sinking first, keys to the focus element, Enter clicking a focused button, typing into edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gui/dialogs/dialogs.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/gui/windows/window_input.h"
#include "platform/htmlayout/tests/html_test_window.h"

namespace {

using namespace plx::testing;

// Sends key messages to one small page and compares what comes back: the id of the focus element,
// state bits, and lists written by event handlers. The lists are compared whole, so a missing,
// extra or misplaced event fails a test just as a wrong one does. Keys go in through SendMessageW
// where only their effect matters, and through HTMLayoutProcND where the test also reads the
// handled flag. The recording handlers write into locals of the test, which reach them as the tag.
constexpr const char* k_page =
    "<html><body #body><input #name><p #plain>text</p><button #off disabled>x</button>"
    "<div hidden><button #hid>h</button></div><input #pass type=password><p #tab tabindex=1>t</p>"
    "<button #next>Next</button></body></html>";

class focus_keys_test : public html_view_test {
 protected:
  std::string page() const override { return k_page; }
  std::wstring focus_id() {
    HELEMENT f = nullptr;
    EXPECT_EQ(HTMLayoutGetFocusElement(window_, &f), HL_OK);
    return f ? attribute_of(f, "id") : L"<none>";
  }
  // SendMessageW to a window of the calling thread returns after its window procedure has run, so
  // the effect can be checked on the next line.
  void key(UINT message, WPARAM k) { SendMessageW(window_, message, k, 0); }
};

struct journal {
  std::vector<std::string> lines;
};

// Writes the id of the element it is attached to first and the target's last: attached to body, a
// focus gained by name gives "body sink got name". It returns FALSE throughout, so it watches
// events without ending their route.
BOOL CALLBACK record(LPVOID tag, HELEMENT e, UINT group, LPVOID params) {
  auto* j = static_cast<journal*>(tag);
  const std::string id = plx::platform::to_utf8(attribute_of(e, "id"));
  if (group == HANDLE_FOCUS) {
    auto* p = static_cast<HL_FOCUS_PARAMS*>(params);
    // The phase is a flag on top of the event code, so the low byte is cut out before it is
    // compared.
    j->lines.push_back(id + (p->code & HL_SINKING ? " sink " : " bubble ") +
                       ((p->code & 0xFF) == FOCUS_GOT ? "got " : "lost ") +
                       plx::platform::to_utf8(attribute_of(p->target, "id")));
  } else if (group == HANDLE_BEHAVIOR_EVENT) {
    auto* p = static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params);
    // Only the bubbling pass is written, so one event gives one line. The code is printed
    // unmasked, so a further flag on it would change the number.
    if (!(p->code & HL_SINKING))
      j->lines.push_back("event " + std::to_string(p->code) + " " +
                         plx::platform::to_utf8(attribute_of(p->target, "id")));
  }
  return FALSE;
}

// Five presses for four stops, so the last one shows the wrap. The paragraph with tabindex=1 comes
// third, at its place in the document: the positive index makes it a stop but does not move it to
// the front.
TEST_F(focus_keys_test, TabWalksTheFocusableElementsInDocumentOrder) {
  std::vector<std::wstring> seen;
  for (int i = 0; i < 5; ++i) {
    key(WM_KEYDOWN, VK_TAB);
    seen.push_back(focus_id());
  }
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"name", L"pass", L"tab", L"next", L"name"}))
      << "disabled and hidden ones skipped, wrapping around";
  UINT state = 0;
  HTMLayoutGetElementState(find(L"name"), &state);
  EXPECT_TRUE(state & STATE_FOCUS);
  // Both refusals must also leave the focus where the fifth Tab put it, which the check on name
  // below pins.
  EXPECT_EQ(HTMLayoutSetFocusElement(find(L"off")), HL_FAILED) << "a disabled element takes no focus";
  EXPECT_EQ(HTMLayoutSetFocusElement(find(L"hid")), HL_FAILED);
  EXPECT_EQ(focus_id(), L"name");
  BOOL handled = FALSE;
  // A dialog's keyboard handling keeps Tab for itself unless the focused window asks for it here.
  // The mask lets the view ask for other keys as well.
  EXPECT_EQ(HTMLayoutProcND(window_, WM_GETDLGCODE, 0, 0, &handled) & 0x2, 0x2) << "Tab is the view's";
  EXPECT_TRUE(handled);
}

TEST_F(focus_keys_test, FocusEventsKeysClicksAndTyping) {
  journal j;
  // Attached to body, an ancestor of the targets, so the handler meets each event on its way down
  // and on its way up.
  ASSERT_EQ(HTMLayoutAttachEventHandler(find(L"body"), record, &j, HANDLE_FOCUS | HANDLE_BEHAVIOR_EVENT), HL_OK);
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"name")), HL_OK);
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"next")), HL_OK);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"body sink got name", "body bubble got name", "body sink lost name",
                                               "body bubble lost name", "body sink got next",
                                               "body bubble got next"}));
  j.lines.clear();
  key(WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"event 0 next"})) << "Enter clicks the focused button";

  j.lines.clear();
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"pass")), HL_OK);
  // Moving the focus to the edit writes focus lines of its own; without this second clear they
  // would stand in front of the edit events compared below.
  j.lines.clear();
  for (wchar_t c : std::wstring(L"ab")) key(WM_CHAR, c);
  // Backspace arrives as a character too. The value goes "a", "ab", "a", "ac".
  key(WM_CHAR, VK_BACK);
  key(WM_CHAR, L'c');
  EXPECT_EQ(attribute_of(find(L"pass"), "value"), L"ac");
  std::vector<std::string> each_change;
  // Four changes (a, b, backspace, c), each with event 3 before event 4, make eight lines.
  for (int i = 0; i < 4; ++i) each_change.insert(each_change.end(), {"event 3 pass", "event 4 pass"});
  EXPECT_EQ(j.lines, each_change) << "edit value changing before and changed after each change";
  HL_VALUE v{};
  HTMLayoutControlGetValue(find(L"pass"), &v);
  EXPECT_STREQ(v.string_value, L"ac");

  // A key handler that takes the key keeps it from the built-in control.
  HL_EVENT_PROC eating = [](LPVOID, HELEMENT, UINT group, LPVOID) -> BOOL { return group == HANDLE_KEY; };
  // Attached only now, because it would have kept the characters typed above from the edit as
  // well. At the root it meets the key before the edit does.
  ASSERT_EQ(HTMLayoutAttachEventHandler(root_, eating, nullptr, HANDLE_KEY), HL_OK);
  key(WM_CHAR, L'z');
  EXPECT_EQ(attribute_of(find(L"pass"), "value"), L"ac");
}

// Alt's system keys reach the handlers as key down, up and character events (sinking first, then bubbling),
// but no built-in control acts on them: Enter with Alt clicks nothing, a system character types nothing,
// and a handler's answer is the message's.
TEST_F(focus_keys_test, SystemKeysAreRoutedAsKeysButLeftToTheHandlers) {
  journal j;
  ASSERT_EQ(HTMLayoutAttachEventHandler(find(L"body"), record, &j, HANDLE_BEHAVIOR_EVENT), HL_OK);
  // The listener returns whatever answer holds at the time of the call, so the test can turn it
  // from watching to taking without attaching another handler.
  struct seen {
    std::vector<std::pair<UINT, UINT>> codes;  // code, key
    BOOL answer = FALSE;
  } keys;
  HL_EVENT_PROC listener = [](LPVOID tag, HELEMENT, UINT group, LPVOID params) -> BOOL {
    auto* s = static_cast<seen*>(tag);
    if (group != HANDLE_KEY) return FALSE;
    auto* p = static_cast<HL_KEY_PARAMS*>(params);
    // The code is kept with its phase flag, so one key message gives two entries, sinking and
    // bubbling.
    s->codes.emplace_back(p->code, p->key_code);
    return s->answer;
  };
  ASSERT_EQ(HTMLayoutAttachEventHandler(root_, listener, &keys, HANDLE_KEY), HL_OK);

  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"next")), HL_OK);
  // Starts as TRUE so that the FALSE checked after the call must have been written by the view.
  BOOL handled = TRUE;
  HTMLayoutProcND(window_, WM_SYSKEYDOWN, VK_RETURN, 0, &handled);
  EXPECT_FALSE(handled);
  HTMLayoutProcND(window_, WM_SYSKEYUP, VK_MENU, 0, &handled);
  EXPECT_FALSE(handled);
  EXPECT_TRUE(j.lines.empty()) << "Alt+Enter clicks no button";

  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"name")), HL_OK);
  HTMLayoutProcND(window_, WM_SYSCHAR, L'q', 0, &handled);
  EXPECT_FALSE(handled);
  // Looks for the character rather than comparing the whole value, so the check holds whatever
  // text stands for an edit without a value.
  EXPECT_EQ(attribute_of(find(L"name"), "value").find(L'q'), std::wstring::npos) << "a system character types nothing";
  using code_key = std::pair<UINT, UINT>;
  EXPECT_EQ(keys.codes, (std::vector<code_key>{{KEY_DOWN | HL_SINKING, VK_RETURN}, {KEY_DOWN, VK_RETURN},
                                               {KEY_UP | HL_SINKING, VK_MENU}, {KEY_UP, VK_MENU},
                                               {KEY_CHAR | HL_SINKING, L'q'}, {KEY_CHAR, L'q'}}));

  // Set after the codes have been compared, as the next message adds to them.
  keys.answer = TRUE;
  HTMLayoutProcND(window_, WM_SYSKEYDOWN, 'N', 0, &handled);
  EXPECT_TRUE(handled) << "a handler that takes a system key handles the message";
}

// The thread's key state set through SetKeyboardState is what the view reads for its key events: a Shift
// set there turns Tab backwards until it is cleared again.
TEST_F(focus_keys_test, KeyboardStateSetByTheThreadReachesTheViewsKeyEvents) {
  std::vector<UINT> states;
  HL_EVENT_PROC keys = [](LPVOID tag, HELEMENT, UINT group, LPVOID params) -> BOOL {
    auto* p = static_cast<HL_KEY_PARAMS*>(params);
    // Bubbling key-down events only, so each Tab press adds one entry to states.
    if (group == HANDLE_KEY && (p->code & 0xFF) == KEY_DOWN && !(p->code & HL_SINKING))
      static_cast<std::vector<UINT>*>(tag)->push_back(p->key_state & HL_SHIFT_KEY);
    return FALSE;
  };
  ASSERT_EQ(HTMLayoutAttachEventHandler(root_, keys, &states, HANDLE_KEY), HL_OK);
  // This element has a stop on both sides, pass before it and next after it, so the direction of a
  // Tab shows in the id.
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"tab")), HL_OK);

  BYTE before[256] = {};
  ASSERT_TRUE(GetKeyboardState(before));
  BYTE state[256] = {};
  std::copy(std::begin(before), std::end(before), std::begin(state));
  // In this array the high bit of a byte means the key is down. Only Shift differs from the copy,
  // and the untouched one is kept to put the state back.
  state[VK_SHIFT] = 0x80;
  ASSERT_TRUE(SetKeyboardState(state));
  // The same high bit is the sign bit of GetKeyState's SHORT, so a key that is down reads as
  // negative.
  EXPECT_LT(GetKeyState(VK_SHIFT), 0) << "GetKeyState reads the state set";
  BYTE read[256] = {};
  ASSERT_TRUE(GetKeyboardState(read));
  EXPECT_EQ(read[VK_SHIFT], 0x80);
  key(WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(focus_id(), L"pass") << "Shift+Tab goes back";

  // The state belongs to the thread, so a Shift left down would also reach keys sent later.
  ASSERT_TRUE(SetKeyboardState(before));
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  key(WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(focus_id(), L"tab") << "Tab goes forward again";
  EXPECT_EQ(states, (std::vector<UINT>{HL_SHIFT_KEY, 0}));

  // Cleared first, so that an error left by an earlier call cannot satisfy the check.
  SetLastError(0);
  EXPECT_FALSE(SetKeyboardState(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetKeyboardState(nullptr));
}

}  // namespace
