// Menus, menu bars, menu buttons and popups shown as menus: menu item click in place of the click, the
// popups around an item hidden after it, the current item moved by the keys with menu item active.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/messages/window_messages.h"
#include "platform/gui/windows/window_input.h"
#include "platform/htmlayout/tests/html_test_window.h"

namespace {

using namespace plx::testing;
using plx::platform::to_utf8;

// Each part sets up one case: file has a sub-menu with a disabled item and an item with an inner
// element, help has none, ctx is a menu that is never shown, and combo's item is a div with a val
// instead of an li.
constexpr const char* k_page =
    "<html><body #body>"
    "<widget #bar type=\"menu-bar\"><li #file>File<menu #filemenu><li #open>Open</li><li #gone disabled>Gone</li>"
    "<li #quit><span #quit_text>Quit</span></li></menu></li><li #help>Help</li></widget>"
    "<widget #mb type=\"menu-button\">Tools<popup #tools><li #t1>One</li><button #tb>B</button></popup></widget>"
    "<menu #ctx><li #c1>Cut</li><li #c2>Copy</li></menu>"
    "<popup #combo .px_combobox_popup><div #v1 val=x>X</div></popup>"
    "</body></html>";

// A code without a name is written as its number, so an unexpected event shows up in the
// comparison instead of vanishing.
std::string event_name(UINT code) {
  switch (code) {
    case BUTTON_CLICK: return "click";
    case POPUP_REQUEST: return "request";
    case POPUP_READY: return "ready";
    case POPUP_DISMISSED: return "dismissed";
    case MENU_ITEM_ACTIVE: return "active";
    case MENU_ITEM_CLICK: return "item";
    default: return std::to_string(code);
  }
}

// Writes "event target source" by id, with "-" for no source, as in "request file filemenu".
// Events on the sinking pass are skipped, so that one event does not give a line on the way down
// and another on the way up. Returning FALSE leaves the event unhandled, and the journal does not
// change what it watches.
BOOL CALLBACK journal(LPVOID tag, HELEMENT, UINT group, LPVOID params) {
  auto* p = static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params);
  if (group != HANDLE_BEHAVIOR_EVENT || (p->code & HL_SINKING)) return FALSE;
  static_cast<std::vector<std::string>*>(tag)->push_back(event_name(p->code) + " " +
                                                          to_utf8(attribute_of(p->target, "id")) + " " +
                                                          (p->source ? to_utf8(attribute_of(p->source, "id")) : "-"));
  return FALSE;
}

class menu_controls_test : public html_view_test {
 protected:
  std::string page() const override { return k_page; }
  void SetUp() override {
    html_view_test::SetUp();
    // Attached to the body, which holds all the controls, so one handler hears the events that
    // bubble up from them.
    ASSERT_EQ(HTMLayoutAttachEventHandler(find(L"body"), journal, &lines_, HANDLE_BEHAVIOR_EVENT), HL_OK);
  }
  // Clicks through the behaviour method, without mouse input or a position. The result tells
  // whether the element took the click: a disabled item gives HL_OK_NOT_HANDLED.
  HLRESULT click(const wchar_t* id) {
    HL_METHOD_PARAMS p{DO_CLICK};
    return HTMLayoutCallBehaviorMethod(find(id), &p);
  }
  // SendMessageW returns after the window has processed the key, so the lines can be read straight
  // away.
  void key(WPARAM k) { SendMessageW(window_, WM_KEYDOWN, k, 0); }
  // Empties the journal as it reads it, so each expectation covers the events since the previous
  // take().
  std::vector<std::string> take() { return std::exchange(lines_, {}); }
  bool shown(const wchar_t* id) {
    UINT s = 0;
    HTMLayoutGetElementState(find(id), &s);
    return (s & STATE_POPUP) != 0;
  }
  std::vector<std::string> lines_;
};

using lines = std::vector<std::string>;

TEST_F(menu_controls_test, SubMenusOpenAndItemsClickWithTheKeyboard) {
  ASSERT_EQ(click(L"file"), HL_OK);
  EXPECT_EQ(take(), (lines{"request file filemenu", "ready filemenu file"})) << "an item with a sub-menu opens it";
  EXPECT_TRUE(shown(L"filemenu"));
  // Three presses over two enabled items: open, then quit past the disabled gone, then open again.
  for (WPARAM k : {VK_DOWN, VK_DOWN, VK_DOWN}) key(k);
  EXPECT_EQ(take(), (lines{"active open filemenu", "active quit filemenu", "active open filemenu"}))
      << "the disabled item skipped, wrapping around";
  key(VK_RETURN);
  EXPECT_EQ(take(), (lines{"item open open", "dismissed filemenu filemenu"}));
  EXPECT_FALSE(shown(L"filemenu"));

  // A click inside an item is the item's; a disabled one takes none.
  click(L"file");
  take();
  EXPECT_EQ(click(L"gone"), HL_OK_NOT_HANDLED);
  EXPECT_TRUE(take().empty());
  click(L"quit_text");
  EXPECT_EQ(take(), (lines{"item quit quit", "dismissed filemenu filemenu"}));

  // A focused menu bar moves left and right; a plain menu that is not shown hides nothing.
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"bar")), HL_OK);
  // Four keys but three lines: the first Right picks file, the second help, Left returns to file,
  // and Down on the bar adds none.
  for (WPARAM k : {VK_RIGHT, VK_RIGHT, VK_LEFT, VK_DOWN}) key(k);
  EXPECT_EQ(take(), (lines{"active file bar", "active help bar", "active file bar"}));
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"ctx")), HL_OK);
  key(VK_DOWN);
  key(VK_RETURN);
  // No "dismissed" line follows the click, as ctx was never a popup.
  EXPECT_EQ(take(), (lines{"active c1 ctx", "item c1 c1"}));
}

TEST_F(menu_controls_test, MenuButtonsAndPopupsShownAsMenus) {
  click(L"mb");
  EXPECT_EQ(take(), (lines{"request mb tools", "ready tools mb"}));
  click(L"tb");
  EXPECT_EQ(take(), (lines{"click tb tb"})) << "a button in a popup keeps its click and the popup";
  EXPECT_TRUE(shown(L"tools"));
  click(L"t1");
  EXPECT_EQ(take(), (lines{"item t1 t1", "dismissed tools tools"}));
  click(L"mb");
  // The second click on the button hides the popup and raises no second request.
  click(L"mb");
  EXPECT_EQ(take(), (lines{"request mb tools", "ready tools mb", "dismissed tools tools"}));

  // A popup the page shows: its items click, Escape hides it.
  ASSERT_EQ(HTMLayoutShowPopup(find(L"combo"), find(L"mb"), 0), HL_OK);
  key(VK_ESCAPE);
  EXPECT_EQ(take(), (lines{"ready combo mb", "dismissed combo combo"}));
  ASSERT_EQ(HTMLayoutShowPopup(find(L"combo"), find(L"mb"), 0), HL_OK);
  take();
  click(L"v1");
  EXPECT_EQ(take(), (lines{"item v1 v1", "dismissed combo combo"}));
  EXPECT_EQ(HTMLayoutHidePopup(find(L"combo")), HL_OK);
  EXPECT_TRUE(take().empty()) << "hiding a hidden popup raises nothing";
}

}  // namespace
