// The dialog bar's window, which the framework never makes but a bar keeps: it shows its page in a child
// host with no style flags, runs element commands through the executor alone, and tears off its owner's page
// into a floating tool window the first time it is dragged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/behaviors/element_command.h"
#include "ui/hosted/pxhtm_dialog_bar.h"
#include "ui/tests/dialog/dialog_fixture.h"

namespace {

using namespace plx::ui_testing;

constexpr UINT kMoving = 0x0216;

// A bar that records what reaches its own command hook.
class recording_bar : public PxHtm_DialogBar {
 public:
  bool OnCommand(PxHtm_Command& command) override {
    hooked.push_back(command.text);
    return true;
  }
  std::vector<std::wstring> hooked;
};

using dialog_bar_test = dialog_test;

TEST_F(dialog_bar_test, ABarShowsItsPageInAChildHostAndRunsElementCommandsThroughTheExecutorAlone) {
  core_window owner;
  ASSERT_TRUE(owner.Create(50, 50, 500, 400, L"owner"));
  ASSERT_EQ(owner.Attach(L"IDR_HTM_DLG_PLAIN", nullptr, false, nullptr), 0u);
  recording_bar bar;
  bar.m_OwnerCore = &owner;
  bar.SetOwnerElement(owner.GetElementById(L"content"));
  ASSERT_TRUE(bar.Create(PxHtm_Dialog::kTemplateId, &owner));
  EXPECT_EQ(bar.m_StyleFlags, 0u) << "the bar drops its construction flags";
  EXPECT_EQ(bar.m_DialogPageName, PxHtm_DialogBar::kPageName);
  ASSERT_NE(bar.GetOwnedWindow(), nullptr) << "a child host, although no such page ships";

  PxElementCommandRecord record;
  record.code = PX_ELEMENT_COMMAND_CODE;
  wcscpy(record.command, L"app:from_bar");
  EXPECT_EQ(bar.SendMessage(WM_PX_ELEMENT_COMMAND, PX_ELEMENT_COMMAND_CODE, reinterpret_cast<LPARAM>(&record)), 1);
  EXPECT_EQ(app().executed, std::vector<std::wstring>{L"app:from_bar"});
  EXPECT_TRUE(bar.hooked.empty()) << "the dialog's command hook is not asked";

  // Dragged: the owner's element leaves its page and the bar floats where it was dragged to.
  ASSERT_EQ(::GetParent(bar.GetSafeHwnd()), owner.GetSafeHwnd());
  RECT dragged{300, 200, 420, 260};
  EXPECT_EQ(bar.SendMessage(kMoving, 0, reinterpret_cast<LPARAM>(&dragged)), 1);
  EXPECT_EQ(::GetParent(bar.GetSafeHwnd()), nullptr);
  EXPECT_EQ(owner.GetElementById(L"content"), nullptr) << "detached from the owner's page";
  RECT now{};
  bar.GetWindowRect(&now);
  EXPECT_TRUE(EqualRect(&now, &dragged));
  EXPECT_EQ(bar.GetStyle() & static_cast<DWORD>(WS_CHILD | WS_POPUP), static_cast<DWORD>(WS_POPUP));
  const DWORD floating = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  EXPECT_EQ(bar.GetExStyle() & floating, floating);
  RECT again{0, 0, 50, 50};
  EXPECT_NE(bar.SendMessage(kMoving, 0, reinterpret_cast<LPARAM>(&again)), 1) << "torn off once";
  bar.GetWindowRect(&now);
  EXPECT_TRUE(EqualRect(&now, &dragged));

  bar.DestroyWindow();
  owner.DestroyWindow();
}

}  // namespace
