#include "system/shell/secure_desktop.h"

#include <array>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/desktops/desktops.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

using plx::systools::show;

constexpr int k_width = 24;
constexpr int k_height = 6;
constexpr wchar_t k_name[] = L"PxConsentDesktop";

std::wstring object_name(HANDLE object) {
  wchar_t name[64] = {};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(object, UOI_NAME, name, sizeof(name), &needed)) return L"?";
  return name;
}

std::wstring input_desktop() {
  HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (!input) return L"none";
  std::wstring name = object_name(input);
  CloseDesktop(input);
  return name;
}

// Whether anybody could switch to the default desktop now.
DWORD open_default_for_switching() {
  HDESK desktop = OpenDesktopW(L"Default", 0, FALSE, DESKTOP_SWITCHDESKTOP);
  const DWORD error = desktop ? ERROR_SUCCESS : GetLastError();
  if (desktop) CloseDesktop(desktop);
  return error;
}

std::vector<BYTE> default_dacl() {
  HDESK desktop = OpenDesktopW(L"Default", 0, FALSE, READ_CONTROL);
  EXPECT_NE(nullptr, desktop);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetSecurityInfo(desktop, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION,
                                                               nullptr, nullptr, &dacl, nullptr, &descriptor));
  std::vector<BYTE> bytes;
  if (dacl) bytes.assign(reinterpret_cast<BYTE*>(dacl), reinterpret_cast<BYTE*>(dacl) + dacl->AclSize);
  LocalFree(descriptor);
  CloseDesktop(desktop);
  return bytes;
}

HWND overlay_window() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (std::wstring(name) != L"PxConsentWindowClass") return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

bool register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name;
  return RegisterClassExW(&window_class) != 0;
}

void pump_messages() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// What the overlay window shows, as top-down 32-bit pixels with their fourth byte.
std::vector<std::uint32_t> window_pixels(HWND window) {
  HDC dc = GetDC(window);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, k_width, k_height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, k_width, k_height, dc, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), k_width, -k_height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(k_width) * k_height);
  GetDIBits(memory, bitmap, 0, k_height, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, dc);
  return pixels;
}

class SecureDesktopTest : public plx::testing::small_display_test {
 protected:
  SecureDesktopTest() : small_display_test(k_width, k_height) {}
  COLORREF picture(int x, int y) const override {
    return RGB(static_cast<BYTE>(10 * x + y), static_cast<BYTE>(250 - 30 * y), static_cast<BYTE>(7 * x * y)) |
           0xFF000000u;
  }
  void SetUp() override {
    small_display_test::SetUp();
    dacl_before_ = default_dacl();
    ASSERT_FALSE(dacl_before_.empty());
  }
  // Nothing of a show is left behind: the default desktop is the input desktop again, open to switching with
  // its old DACL, and the new desktop is gone.
  void expect_everything_restored() {
    EXPECT_EQ(L"Default", input_desktop());
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), open_default_for_switching());
    EXPECT_EQ(dacl_before_, default_dacl());
    EXPECT_EQ(nullptr, OpenDesktopW(k_name, 0, FALSE, DESKTOP_READOBJECTS));
  }
  std::vector<BYTE> dacl_before_;
};

TEST_F(SecureDesktopTest, TheWorkRunsOnItsOwnDesktopOverTheGreyedScreenAndNobodyCanSwitchAway) {
  std::wstring seen_input, seen_thread_desktop;
  DWORD switch_here = 0, switch_elsewhere = 0;
  LONG style = 0, ex_style = 0;
  RECT rect{};
  LRESULT mouse_activate = 0;
  std::vector<std::uint32_t> shown;
  const bool done = show(
      [&] {
        seen_input = input_desktop();
        seen_thread_desktop = object_name(GetThreadDesktop(GetCurrentThreadId()));
        switch_here = open_default_for_switching();
        std::thread([&] { switch_elsewhere = open_default_for_switching(); }).join();
        const HWND overlay = overlay_window();
        ASSERT_NE(nullptr, overlay);
        style = GetWindowLongW(overlay, GWL_STYLE);
        ex_style = GetWindowLongW(overlay, GWL_EXSTYLE);
        GetWindowRect(overlay, &rect);
        mouse_activate = SendMessageW(overlay, WM_MOUSEACTIVATE, 0, 0);
        pump_messages();  // as the dialog's loop does: the overlay paints
        shown = window_pixels(overlay);
      },
      k_name);
  ASSERT_TRUE(done);
  EXPECT_EQ(k_name, seen_input);
  EXPECT_EQ(k_name, seen_thread_desktop);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), switch_here);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), switch_elsewhere);
  EXPECT_EQ(WS_POPUP | WS_VISIBLE, style);
  EXPECT_EQ(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, ex_style);
  EXPECT_TRUE(EqualRect(&rect, std::array<RECT, 1>{RECT{0, 0, k_width, k_height}}.data()));
  EXPECT_EQ(MA_NOACTIVATEANDEAT, mouse_activate);
  ASSERT_EQ(static_cast<std::size_t>(k_width * k_height), shown.size());
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      const COLORREF c = picture(x, y);
      const auto grey = static_cast<std::uint32_t>((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3 * 0.3);
      ASSERT_EQ(grey | grey << 8 | grey << 16, shown[static_cast<std::size_t>(y) * k_width + x]) << x << "," << y;
    }
  }
  expect_everything_restored();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"PxConsentWindowClass", &window_class))
      << "the class registered for the show is gone";
}

class SecureDesktopSixteenBitTest : public SecureDesktopTest {
 protected:
  int depth() const override { return 16; }
};

TEST_F(SecureDesktopSixteenBitTest, OtherDepthsAreDarkenedWithThePattern) {
  std::vector<std::uint32_t> shown;
  ASSERT_TRUE(show(
      [&] {
        pump_messages();
        shown = window_pixels(overlay_window());
      },
      k_name));
  HDC screen = GetDC(nullptr);
  constexpr std::array<BYTE, 8> rows{0xAA, 0x00, 0x55, 0x00, 0xAA, 0x00, 0x55, 0x00};
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      const bool kept = (rows[y % 8] >> (7 - x % 8)) & 1;
      const COLORREF c = kept ? GetPixel(screen, x, y) : RGB(0, 0, 0);
      const std::uint32_t expected = GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16;
      ASSERT_EQ(expected, shown[static_cast<std::size_t>(y) * k_width + x]) << x << "," << y;
    }
  }
  ReleaseDC(nullptr, screen);
  expect_everything_restored();
}

TEST_F(SecureDesktopTest, AFailingWorkOrStepEndsFalseAndRestoresEverything) {
  EXPECT_FALSE(show([] { throw std::runtime_error("the dialog broke"); }, k_name));
  expect_everything_restored();

  // A name no desktop can have fails the creation step.
  bool ran = false;
  EXPECT_FALSE(show([&] { ran = true; }, L"Bad\\Name"));
  EXPECT_FALSE(ran);
  expect_everything_restored();
}

TEST_F(SecureDesktopTest, AClassLeftRegisteredStillGetsItsWindowAndStaysRegistered) {
  ASSERT_TRUE(register_class(L"PxConsentWindowClass", DefWindowProcW));
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  bool had_window = false;
  EXPECT_TRUE(show([&] { had_window = overlay_window() != nullptr; }, k_name));
  EXPECT_TRUE(had_window);
  EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"PxConsentWindowClass", &window_class))
      << "a class registered by somebody else is left alone";
  EXPECT_TRUE(UnregisterClassW(L"PxConsentWindowClass", GetModuleHandleW(nullptr)));
}

// The caller's window procedure echoes a posted message back as a signal.
HANDLE g_dispatched = nullptr;
LRESULT CALLBACK caller_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_USER + 1) SetEvent(g_dispatched);
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(SecureDesktopTest, TheCallersMessagesFlowWhileItWaitsAndItsQuitIsKept) {
  ASSERT_TRUE(register_class(L"CallerWindow", caller_procedure));
  HWND caller = CreateWindowExW(0, L"CallerWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, caller);
  g_dispatched = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const DWORD caller_thread = GetCurrentThreadId();
  DWORD waited = WAIT_FAILED;
  ASSERT_TRUE(show(
      [&] {
        PostMessageW(caller, WM_USER + 1, 0, 0);
        waited = WaitForSingleObject(g_dispatched, 60000);  // bounds a failure, never reached when it works
        PostThreadMessageW(caller_thread, WM_QUIT, 7, 0);
      },
      k_name));
  EXPECT_EQ(WAIT_OBJECT_0, waited);
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_QUIT), message.message) << "the caller's loop still gets its quit";
  EXPECT_EQ(7u, message.wParam);
  DestroyWindow(caller);
  UnregisterClassW(L"CallerWindow", GetModuleHandleW(nullptr));
  CloseHandle(g_dispatched);
}

}  // namespace
