// The small Windows calls of the shutdown blocker program, with the results Windows gives for its inputs.
#include <gtest/gtest.h>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

TEST(StringFunctions, StrToIntReadsTheLeadingSignedNumber) {
  const struct {
    const wchar_t* text;
    int value;
  } cases[] = {
      {L"5", 5},        {L"1234", 1234}, {L"-17", -17},   {L"+8", 8},    {L"12abc", 12},   {L"abc", 0},
      {L"", 0},         {L" 5", 0},      {L"-", 0},       {L"0x10", 0},  {L"4294967297", 1}, {nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToIntW(c.text), c.value) << (c.text ? c.text : L"(null)");
}

TEST(StringFunctions, LstrcmpOrdersWordsCaseInsensitivelyThenLowerFirst) {
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    int result;
  } cases[] = {
      {L"notify_ui", L"notify_ui", 0},  {L"refresh_desktop", L"notify_ui", 1}, {L"notify", L"notify_ui", -1},
      {L"NOTIFY_UI", L"notify_ui", 1},  {L"notify_ui", L"Notify_ui", -1},      {L"apple", L"Banana", -1},
      {L"", L"", 0},                    {nullptr, L"a", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lstrcmpW(c.a, c.b), c.result) << (c.a ? c.a : L"(null)") << " / " << c.b;
  }
}

class HaltrunCalls : public plx::testing::machine_test {};

TEST_F(HaltrunCalls, RegisterClassAndStockIcon) {
  const HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
  EXPECT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), icon) << "a stock icon has one handle";
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hIcon = icon;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = L"doradShutdownBlockReasonClass";
  EXPECT_NE(RegisterClassW(&window_class), 0);
  EXPECT_EQ(RegisterClassW(&window_class), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  WNDCLASSEXW found{};
  found.cbSize = sizeof(found);
  ASSERT_TRUE(GetClassInfoExW(nullptr, L"DORADSHUTDOWNBLOCKREASONCLASS", &found));
  EXPECT_EQ(found.style, CS_HREDRAW | CS_VREDRAW);
  EXPECT_EQ(found.hIcon, icon);
  EXPECT_TRUE(UnregisterClassW(L"doradShutdownBlockReasonClass", nullptr));
}

DWORD WINAPI never_runs(LPVOID flag) {
  *static_cast<bool*>(flag) = true;
  return 7;
}

DWORD WINAPI returns_three(LPVOID) { return 3; }

TEST_F(HaltrunCalls, TerminateThreadStopsAThreadThatHasNotRun) {
  bool ran = false;
  const HANDLE suspended = CreateThread(nullptr, 0, never_runs, &ran, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(suspended, nullptr);
  ASSERT_TRUE(TerminateThread(suspended, 1));
  ASSERT_EQ(WaitForSingleObject(suspended, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(suspended, &code));
  EXPECT_EQ(code, 1u);
  EXPECT_FALSE(ran);
  CloseHandle(suspended);

  const HANDLE ended = CreateThread(nullptr, 0, returns_three, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(ended, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(TerminateThread(ended, 1));
  ASSERT_TRUE(GetExitCodeThread(ended, &code));
  EXPECT_EQ(code, 3u) << "an ended thread keeps its exit code";
  CloseHandle(ended);

  EXPECT_FALSE(TerminateThread(GetCurrentThread(), 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

}  // namespace
