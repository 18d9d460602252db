// Notification-area icons: adding, changing and removing an icon is what another process (the machine tool)
// reads back; a second icon of one window, a change or removal of an unknown icon, a foreign window and a
// record of another size are refused; a peer process's icon is listed while it runs and vanishes when it is
// killed.
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows.h"
#include "tests/support/hard_kill.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::testing;

HWND make_window() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.lpszClassName = L"Plx.Test.TrayOwner";
  RegisterClassW(&window_class);
  return CreateWindowExW(0, window_class.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                         nullptr, nullptr, nullptr);
}

NOTIFYICONDATAW record(HWND window, UINT id, UINT flags, UINT callback, HICON icon, const wchar_t* tip) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = id;
  data.uFlags = flags;
  data.uCallbackMessage = callback;
  data.hIcon = icon;
  std::wcsncpy(data.szTip, tip, 127);
  return data;
}

// The lines `machine tray` prints for icons of this process.
std::vector<std::string> tray_lines() {
  std::string out;
  EXPECT_EQ(run_machine_tool("tray", &out), 0) << out;
  const std::string pid = " " + std::to_string(GetCurrentProcessId()) + "  ";
  std::vector<std::string> lines;
  for (std::size_t at = out.find('\n'); at != std::string::npos && at + 1 < out.size(); at = out.find('\n', at + 1)) {
    const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    if (line.find(pid) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::string hex(HWND window) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  return text;
}

class NotifyIcons : public machine_test {};

TEST_F(NotifyIcons, AddModifyAndDeleteAreReadBackByAnotherProcess) {
  const HWND window = make_window();
  ASSERT_NE(window, nullptr);
  const HICON app = LoadIconW(nullptr, IDI_APPLICATION);
  const HICON info = LoadIconW(nullptr, IDI_INFORMATION);

  NOTIFYICONDATAW add = record(window, 7, NIF_MESSAGE | NIF_ICON | NIF_TIP, 0x8002, app, L"Working");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &add));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &add)) << "the window has that uID already";
  std::vector<std::string> lines = tray_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(hex(window) + " ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("      7    32770 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"Working\""), std::string::npos) << lines[0];

  // A change touches only what its flags name.
  NOTIFYICONDATAW icon_only = record(window, 7, NIF_ICON, 0x9999, info, L"not this");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon_only));
  std::vector<plx::platform::tray_icon> icons = plx::platform::session_tray_icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].icon, reinterpret_cast<std::uintptr_t>(info));
  EXPECT_EQ(icons[0].callback_message, 0x8002u);
  EXPECT_EQ(icons[0].tip, L"Working");

  // A tip of 200 characters keeps its first 127.
  NOTIFYICONDATAW long_tip = record(window, 7, NIF_TIP, 0, nullptr, L"");
  std::wmemset(long_tip.szTip, L'x', 128);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &long_tip));
  EXPECT_EQ(plx::platform::session_tray_icons().at(0).tip, std::wstring(127, L'x'));

  NOTIFYICONDATAW second = record(window, 8, NIF_TIP, 0, nullptr, L"Second");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &second));
  EXPECT_EQ(tray_lines().size(), 2u);

  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &add));
  lines = tray_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"Second\""), std::string::npos) << lines[0];
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &second));
  EXPECT_TRUE(tray_lines().empty());
  DestroyWindow(window);
}

TEST_F(NotifyIcons, RefusedRecordsChangeNothing) {
  const HWND window = make_window();
  ASSERT_NE(window, nullptr);
  NOTIFYICONDATAW kept = record(window, 1, NIF_TIP, 0, nullptr, L"Kept");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &kept));

  NOTIFYICONDATAW unknown = record(window, 2, NIF_TIP, 0, nullptr, L"Unknown");
  NOTIFYICONDATAW foreign = record(reinterpret_cast<HWND>(0x1234), 1, NIF_TIP, 0, nullptr, L"Foreign");
  NOTIFYICONDATAW short_record = record(window, 1, NIF_TIP, 0, nullptr, L"Short");
  short_record.cbSize = sizeof(NOTIFYICONDATAW) - sizeof(HICON);
  NOTIFYICONDATAW other_message = record(window, 1, NIF_TIP, 0, nullptr, L"Other");
  const struct {
    const char* what;
    DWORD message;
    NOTIFYICONDATAW* data;
  } rows[] = {
      {"modify an unknown uID", NIM_MODIFY, &unknown},
      {"delete an unknown uID", NIM_DELETE, &unknown},
      {"a window of no one here", NIM_ADD, &foreign},
      {"a window of no one here, modified", NIM_MODIFY, &foreign},
      {"another size", NIM_MODIFY, &short_record},
      {"another message", 3, &other_message},
      {"no record", NIM_ADD, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_FALSE(Shell_NotifyIconW(r.message, r.data));
  }
  const std::vector<plx::platform::tray_icon> icons = plx::platform::session_tray_icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].id, 1u);
  EXPECT_EQ(icons[0].tip, L"Kept");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &kept));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &kept)) << "gone already";
  DestroyWindow(window);
}

TEST_F(NotifyIcons, APeersIconIsListedWhileItRunsAndVanishesWhenItIsKilled) {
  install_peer(machine().host_c("Test/tray.exe"), "tray_holder");
  const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"tray-ready");
  const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, L"tray-stop");
  std::wstring line = L"\"C:\\Test\\tray.exe\" 13001 \"Peer tip\" tray-ready tray-stop";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  const HANDLE either[] = {ready, pi.hProcess};
  ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, INFINITE), WAIT_OBJECT_0) << "the peer ended early";

  std::vector<plx::platform::tray_icon> icons = plx::platform::session_tray_icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].pid, pi.dwProcessId);
  EXPECT_EQ(icons[0].id, 13001u);
  EXPECT_EQ(icons[0].callback_message, 0x8001u);
  EXPECT_EQ(icons[0].tip, L"Peer tip");

  ASSERT_TRUE(kill_hard(pi.hProcess));
  EXPECT_TRUE(plx::platform::session_tray_icons().empty());
  std::string out;
  ASSERT_EQ(run_machine_tool("tray", &out), 0);
  EXPECT_EQ(out.find("Peer tip"), std::string::npos) << out;
  for (HANDLE h : {pi.hProcess, pi.hThread, ready, stop}) CloseHandle(h);
}

}  // namespace
