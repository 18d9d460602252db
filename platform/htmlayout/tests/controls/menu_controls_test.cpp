// Menus, menu bars, menu buttons and popups shown as menus: menu item click in place of the click, the
// popups around an item hidden after it, the current item moved by the keys with menu item active.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/htmlayout/tests/controls/control_test_view.h"

namespace {

using namespace plx::testing;
using plx::platform::to_utf8;

constexpr const char* k_page =
    "<html><body #body>"
    "<widget #bar type=\"menu-bar\"><li #file>File<menu #filemenu><li #open>Open</li><li #gone disabled>Gone</li>"
    "<li #quit><span #quit_text>Quit</span></li></menu></li><li #help>Help</li></widget>"
    "<widget #mb type=\"menu-button\">Tools<popup #tools><li #t1>One</li><button #tb>B</button></popup></widget>"
    "<menu #ctx><li #c1>Cut</li><li #c2>Copy</li></menu>"
    "<popup #combo .px_combobox_popup><div #v1 val=x>X</div></popup>"
    "</body></html>";

class menu_controls_test : public control_view_test {
 protected:
  std::string page() const override { return k_page; }
  bool shown(const wchar_t* id) { return has_state(id, STATE_POPUP); }
};

TEST_F(menu_controls_test, SubMenusOpenAndItemsClickWithTheKeyboard) {
  ASSERT_EQ(click(L"file"), HL_OK);
  EXPECT_EQ(take(), (lines{"request file filemenu", "ready filemenu file"})) << "an item with a sub-menu opens it";
  EXPECT_TRUE(shown(L"filemenu"));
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
  for (WPARAM k : {VK_RIGHT, VK_RIGHT, VK_LEFT, VK_DOWN}) key(k);
  EXPECT_EQ(take(), (lines{"active file bar", "active help bar", "active file bar"}));
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"ctx")), HL_OK);
  key(VK_DOWN);
  key(VK_RETURN);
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
