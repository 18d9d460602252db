// The setup application's start-up and exit on the real GUI thread: the hidden window without a minimise box,
// the language, the resource modules, the behaviours and the toaster manager, the window icon by edition;
// an exit that releases everything once, with the thread's COM initialisations balanced.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gui/gui_globals.h"
#include "platform/com/com.h"
#include "platform/gui/desktops/dwm_attributes.h"
#include "platform/gui/gdi/resource_pictures.h"
#include "tests/support/gui_thread.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"

namespace {

using plx::setup_testing::setup_gui_test;

// The width of each window icon's only picture (ui/resources/setup/icons/icon_*.ico), which tells them apart.
int IconWidth(WORD icon_id) {
  switch (icon_id) {
    case 106: return 16;
    case 107: return 20;
    case 108: return 24;
    case 109: return 28;
    default: return 0;
  }
}

int WidthOfWindowIcon(HWND window, WPARAM kind) {
  plx::platform::icon_facts facts;
  const auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, kind, 0));
  return plx::platform::describe_icon(icon, facts) ? facts.width : -1;
}

std::vector<std::string> BehaviourNames(const SetupApp& app) {
  std::vector<std::string> names;
  for (const auto& behaviour : app.Behaviours()) names.emplace_back(behaviour->name);
  return names;
}

class SetupAppTest : public setup_gui_test {};

TEST_F(SetupAppTest, TheStartUpMakesTheHiddenWindowOverTheEngineModule) {
  storage.language = 0;
  ASSERT_TRUE(start_gui());
  SetupApp* running = app();
  ASSERT_NE(running, nullptr);
  ASSERT_NE(running->SetupWindow(), nullptr);
  const HWND window = window_handle();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(running->SetupWindow()->WindowHandle(), window);

  EXPECT_FALSE(IsWindowVisible(window)) << "hidden until the first page";
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_MINIMIZEBOX, 0);
  EXPECT_EQ(storage.language, 1033);
  EXPECT_EQ(UiLanguageId.load(), 1033);
  EXPECT_TRUE(SetupHostedFlag.load());
  EXPECT_EQ(DollarResourceModule().Get(), engine());
  EXPECT_EQ(BaseResourceModule().Get(), engine());
  EXPECT_NE(running->GetToasterManager(), nullptr);
  EXPECT_EQ(running->target_window, window) << "command sequences step on the setup window";
  EXPECT_NE(running->gui_thread_id, GetCurrentThreadId());
  EXPECT_EQ(running->gui_thread_id, running->SetupWindow()->GuiThreadId());
  EXPECT_NE(GetModuleHandleW(L"comdlg32.dll"), nullptr);
  EXPECT_EQ(BehaviourNames(*running),
            (std::vector<std::string>{"accesskeys", "PxBehav_IAccFactory", "form_ex", "PxBehav_Setup",
                                      "PxBehav_PopupDataExchange", "PxBehav_ProgressAnim",
                                      "PxBehav_Intro", "PxBehav_Compatibility", "PxBehav_Outro", "PxBehav_Action",
                                      "PxBehav_Progress", "PxBehav_UninstallProgress",
                                      "PxBehav_Groups", "PxBehav_Clear", "PxBehav_RemoteOffer", "PxBehav_Survey",
                                      "PxBehav_Google", "PxBehav_Chrome", "PxBehav_Gtoolbar"}));
  // The removal tool page takes keys and behaviour events.
  EXPECT_EQ(running->FindBehaviour("PxBehav_Clear")->subscription(), 0x102u);
  EXPECT_EQ(running->FindBehaviour("PxBehav_Survey")->subscription(), 0x110u);

  ASSERT_TRUE(show_window());
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_MINIMIZEBOX, 0) << "showing brings no minimise box back";

  stop_gui();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(DollarResourceModule().Get(), nullptr);
  EXPECT_EQ(BaseResourceModule().Get(), nullptr);
  EXPECT_EQ(app(), nullptr);
}

TEST_F(SetupAppTest, AGivenLanguageBecomesTheUiLanguage) {
  storage.language = 1031;
  ASSERT_TRUE(start_gui());
  EXPECT_EQ(storage.language, 1031);
  EXPECT_EQ(UiLanguageId.load(), 1031);
}

TEST_F(SetupAppTest, TheWindowIconFollowsTheEdition) {
  struct icon_case {
    std::int32_t edition;
    WORD icon;
  };
  const icon_case cases[] = {{-1, 106}, {1, 106}, {18, 106}, {19, 108}, {20, 106}, {21, 109}, {22, 109}, {23, 106}};
  for (const icon_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edition " << c.edition);
    storage.edition = c.edition;
    ASSERT_TRUE(start_gui());
    EXPECT_EQ(WidthOfWindowIcon(window_handle(), ICON_BIG), IconWidth(c.icon));
    EXPECT_EQ(WidthOfWindowIcon(window_handle(), ICON_SMALL), IconWidth(c.icon));
    stop_gui();
  }
}

// Windows 11 (build 22000 on) rounds the window's corners; earlier systems have no such attribute.
class SetupAppCornersTest : public setup_gui_test, public testing::WithParamInterface<DWORD> {
 protected:
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(10, 0, GetParam()); }
};

TEST_P(SetupAppCornersTest, TheWindowIsRoundedOnWindows11) {
  ASSERT_TRUE(start_gui());
  DWORD corners = 99;
  const HRESULT read =
      DwmGetWindowAttribute(window_handle(), DWMWA_WINDOW_CORNER_PREFERENCE, &corners, sizeof(corners));
  if (GetParam() >= 22000) {
    EXPECT_EQ(read, S_OK);
    EXPECT_EQ(corners, static_cast<DWORD>(DWMWCP_ROUND));
  } else {
    EXPECT_EQ(read, E_INVALIDARG);
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, SetupAppCornersTest, testing::Values(19045u, 22000u, 22631u));

// The application on a thread of the test's own, without the host: its exit releases what its start-up
// made exactly once.
class SetupAppExitTest : public setup_gui_test {
 protected:
  void SetUp() override {
    setup_gui_test::SetUp();
    plx::mervik::PublishSetupData(&storage);
    plx::mervik::PublishModuleInstance(engine());
    plx::mervik::PublishHtmlayoutPath(L"C:\\Program Files\\Dorad\\HTMLayout.dll");
  }
  void TearDown() override {
    plx::mervik::PublishHtmlayoutPath(L"");
    plx::mervik::PublishModuleInstance(nullptr);
    plx::mervik::PublishSetupData(nullptr);
    setup_gui_test::TearDown();
  }
};

TEST_F(SetupAppExitTest, ExitTwiceReleasesEverythingOnceAndBalancesCom) {
  plx::testing::gui_thread gui;
  auto* application = new SetupApp;
  ASSERT_TRUE(SetEvent(application->StartEvent()));
  unsigned com_before = 99, com_running = 0, com_after_first = 99, com_after_second = 99;
  BOOL started = FALSE;
  HWND window = nullptr;
  int first = -1, second = -1;
  ASSERT_TRUE(gui.run([&] {
    com_before = plx::platform::com_initialization_count();
    started = application->InitInstance();
    com_running = plx::platform::com_initialization_count();
    window = application->MainWindow() ? application->MainWindow()->m_hWnd : nullptr;
    first = application->ExitInstance();
    com_after_first = plx::platform::com_initialization_count();
    second = application->ExitInstance();
    com_after_second = plx::platform::com_initialization_count();
  }));
  EXPECT_TRUE(started);
  EXPECT_EQ(WaitForSingleObject(application->ReadyEvent(), 0), WAIT_OBJECT_0) << "the host is told";
  EXPECT_NE(window, nullptr);
  EXPECT_EQ(com_before, 0u);
  EXPECT_EQ(com_running, 1u);
  EXPECT_EQ(com_after_first, 0u);
  EXPECT_EQ(com_after_second, 0u) << "the second exit uninitialises nothing";
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(application->MainWindow(), nullptr);
  EXPECT_EQ(application->SetupWindow(), nullptr);
  EXPECT_EQ(application->GetToasterManager(), nullptr);
  EXPECT_TRUE(application->Behaviours().empty());
  EXPECT_EQ(DollarResourceModule().Get(), nullptr);
  EXPECT_EQ(BaseResourceModule().Get(), nullptr);
  delete application;
}

TEST_F(SetupAppExitTest, AModuleWithoutTheWindowsResourcesMakesNoWindowAndTellsTheHostNothing) {
  // The HTML engine library as the engine module: no dialog template, no pages.
  const HMODULE pageless = LoadLibraryW(L"C:\\Program Files\\Dorad\\HTMLayout.dll");
  ASSERT_NE(pageless, nullptr);
  plx::mervik::PublishModuleInstance(pageless);
  plx::testing::gui_thread gui;
  auto* application = new SetupApp;
  ASSERT_TRUE(SetEvent(application->StartEvent()));
  BOOL started = TRUE;
  unsigned com_after = 99;
  ASSERT_TRUE(gui.run([&] {
    started = application->InitInstance();
    application->ExitInstance();  // what the framework runs when the start-up fails
    com_after = plx::platform::com_initialization_count();
  }));
  EXPECT_FALSE(started);
  EXPECT_EQ(WaitForSingleObject(application->ReadyEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the host learns it from the thread's end";
  EXPECT_EQ(application->SetupWindow(), nullptr);
  EXPECT_EQ(application->MainWindow(), nullptr);
  EXPECT_EQ(application->GetToasterManager(), nullptr);
  EXPECT_EQ(com_after, 0u);
  delete application;
  FreeLibrary(pageless);
}

}  // namespace
