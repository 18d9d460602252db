// Desktops and window stations: the consent dialog's switch lock on "Default", the input desktop seen from
// other processes, desktop lifetime, the ERROR_BUSY rules of threads and handles, names, the access check
// against the caller's token, and the security kept for each desktop.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/security/acl_entries.h"
#include "platform/gui/desktops/desktops.h"
#include "platform/gui/detail/window_desktop_link.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/security/security.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/security/tests/acl_support.h"
#include "platform/processes/threads/threads.h"
#include "platform/gui/window_classes.h"
#include "platform/gui/window_objects.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::testing::acl_text;
using plx::testing::sid_text;

// The peer's path as the machine's processes see it. SetUp installs the program at the matching
// host path, so the two must change together.
constexpr const wchar_t* k_peer = L"C:\\Program Files\\Test\\desktop_peer.exe";

// Reads a string property of a desktop or window station. A failure comes back as the text "error
// N", so a failed comparison prints the code. The zeroed buffer holds 63 characters and a
// terminator, and just the string properties (name and type) fit this helper.
std::wstring info_of(HANDLE object, int index = UOI_NAME) {
  wchar_t text[64] = {};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(object, index, text, sizeof(text), &needed)) {
    return L"error " + std::to_wstring(GetLastError());
  }
  return text;
}

// 0 when the desktop opens with the access, else the error.
DWORD open_error(const wchar_t* name, ACCESS_MASK access) {
  HDESK desktop = OpenDesktopW(name, 0, FALSE, access);
  if (!desktop) return GetLastError();
  // Closed at once, since an open handle keeps a desktop alive and a probe that kept one would
  // falsify the lifetime tests.
  CloseDesktop(desktop);
  return ERROR_SUCCESS;
}

// The name of the desktop that has the input, or "error N". The handle is closed before returning,
// so asking does not prolong the desktop's life.
std::wstring input_name() {
  HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (!input) return L"error " + std::to_wstring(GetLastError());
  std::wstring name = info_of(input);
  CloseDesktop(input);
  return name;
}

// The SID of the process's user as text. User.Sid points into the local buffer, so it is turned
// into text before the buffer goes. The token is a pseudo handle and needs no closing.
std::wstring my_user() {
  BYTE buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(GetCurrentProcessToken(), TokenUser, buffer, sizeof(buffer), &size)) return L"?";
  return sid_text(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// The desktop's DACL as text, or "error N". It needs a handle with READ_CONTROL. dacl points into
// sd, so the text is built before sd is freed, and dacl is not freed by itself.
std::wstring dacl_of(HDESK desktop) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD rc =
      GetSecurityInfo(desktop, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd);
  if (rc != ERROR_SUCCESS) return L"error " + std::to_wstring(rc);
  std::wstring text = acl_text(dacl);
  LocalFree(sd);
  return text;
}

class Desktops : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/desktop_peer.exe"), "desktop_peer");
  }

  PROCESS_INFORMATION start_peer(const std::wstring& arguments) {
    // CreateProcessW may write into its command line, so this has to be a modifiable string of our
    // own.
    std::wstring line = L"\"" + std::wstring(k_peer) + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << GetLastError();
    // Both handles belong to the caller. After a failed start they are null, which is what peer
    // tests for.
    return pi;
  }

  // Runs the peer to its end; its exit code.
  DWORD peer(const std::wstring& arguments) {
    PROCESS_INFORMATION pi = start_peer(arguments);
    // A value that no test expects, so a peer that did not start cannot pass for one that returned
    // an error code.
    if (!pi.hProcess) return 0xFFFFFFFF;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }
};

// The consent dialog: "Default" refuses DESKTOP_SWITCHDESKTOP to everyone, machine-wide, while the dialog's
// own desktop is the input desktop; the old DACL lets it through again.
TEST_F(Desktops, ConsentSequenceLocksTheWayBackToDefault) {
  // Opened before the deny entry is set. The dialog's thread switches back through this handle
  // later, when a new open with that right is refused.
  HDESK original = OpenDesktopW(L"Default", 0, FALSE, GENERIC_ALL);
  ASSERT_NE(original, nullptr) << GetLastError();
  PACL old_dacl = nullptr;
  PSECURITY_DESCRIPTOR old_sd = nullptr;
  // old_dacl points into old_sd, so old_sd must stay allocated until the old DACL has been put
  // back near the end.
  ASSERT_EQ(GetSecurityInfo(original, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old_dacl,
                            nullptr, &old_sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  EXPLICIT_ACCESS_W deny = plx::testing::explicit_for(everyone, DENY_ACCESS, DESKTOP_SWITCHDESKTOP, NO_INHERITANCE);
  deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  PACL locked = nullptr;
  // Merges the deny entry with the old entries into a newly allocated list, placing the deny ahead
  // of the grants so that it is met first in the access check.
  ASSERT_EQ(SetEntriesInAclW(1, &deny, old_dacl, &locked), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(SetSecurityInfo(original, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, locked, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  // rfind with position 0 tests for a prefix: the first entry must deny 0x100,
  // DESKTOP_SWITCHDESKTOP, to S-1-1-0, Everyone. The old entries follow it.
  EXPECT_EQ(dacl_of(original).rfind(L"D:0x100:S-1-1-0 ", 0), 0u) << dacl_of(original);

  // The dialog's thread makes its desktop the input desktop and waits for the dialog to end.
  HANDLE switched = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Written by the dialog's thread and read here after an event or the join, which give the needed
  // ordering without a lock.
  HDESK dialog_desktop = nullptr;
  DWORD dialog_thread = 0;
  BOOL set = FALSE, switch_in = FALSE, switch_back = FALSE, set_back = FALSE, closed = FALSE;
  DWORD close_while_on = 0;
  std::thread dialog([&] {
    dialog_thread = GetCurrentThreadId();
    HDESK previous = GetThreadDesktop(dialog_thread);
    dialog_desktop = CreateDesktopW(L"ConsentDesktop", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    // The thread moves to its desktop before showing it. From here on the desktop is held by the
    // thread as well as by the handle.
    set = SetThreadDesktop(dialog_desktop);
    switch_in = SwitchDesktop(dialog_desktop);
    SetEvent(switched);
    WaitForSingleObject(answered, INFINITE);
    switch_back = SwitchDesktop(original);  // the handle keeps the rights it was opened with
    // Tried while the thread is still set to this handle, so it must fail; the same call succeeds
    // two lines on, after the thread has gone back to its previous desktop.
    close_while_on = CloseDesktop(dialog_desktop) ? 0 : GetLastError();
    set_back = SetThreadDesktop(previous);
    closed = CloseDesktop(dialog_desktop);
  });
  // From here until answered is set, the dialog's thread stands still with its desktop as the
  // input desktop, and the lock can be examined.
  WaitForSingleObject(switched, INFINITE);
  EXPECT_TRUE(set);
  EXPECT_TRUE(switch_in);
  EXPECT_EQ(GetThreadDesktop(dialog_thread), dialog_desktop);
  EXPECT_EQ(open_error(L"Default", DESKTOP_SWITCHDESKTOP), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // GENERIC_ALL maps to rights that include switching, so a single denied bit refuses the whole
  // request.
  EXPECT_EQ(open_error(L"Default", GENERIC_ALL), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(open_error(L"Default", DESKTOP_READOBJECTS | DESKTOP_CREATEWINDOW), 0u) << "only switching is denied";
  // The peer exits with the error it met, which shows that the lock binds other processes too.
  EXPECT_EQ(peer(L"open Default 100"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(input_name(), L"ConsentDesktop");
  EXPECT_EQ(peer(L"input-is ConsentDesktop"), 0u);
  SetEvent(answered);
  dialog.join();
  EXPECT_TRUE(switch_back);
  EXPECT_EQ(close_while_on, static_cast<DWORD>(ERROR_BUSY)) << "the thread was still on it";
  EXPECT_TRUE(set_back);
  EXPECT_TRUE(closed);

  // Has to come before the checks below, and while old_sd is still allocated.
  ASSERT_EQ(SetSecurityInfo(original, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, old_dacl,
                            nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(open_error(L"Default", DESKTOP_SWITCHDESKTOP), 0u);
  EXPECT_EQ(peer(L"open Default 100"), 0u);
  EXPECT_EQ(peer(L"input-is Default"), 0u);
  // Its one handle is closed and its thread has left, so the name no longer leads to a desktop.
  EXPECT_EQ(open_error(L"ConsentDesktop", DESKTOP_READOBJECTS), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(CloseDesktop(original));
  LocalFree(old_sd);
  LocalFree(locked);
  FreeSid(everyone);
  CloseHandle(switched);
  CloseHandle(answered);
}

TEST_F(Desktops, InputDesktopFollowsSwitchesAndFallsBackToDefault) {
  EXPECT_EQ(input_name(), L"Default");
  HDESK other = CreateDesktopW(L"Other", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_NE(other, nullptr);
  // Names are matched without regard to case. This second handle has no switch right, which makes
  // the next call fail although the desktop itself would allow its creator to switch.
  HDESK read_only = OpenDesktopW(L"other", 0, FALSE, DESKTOP_READOBJECTS);
  ASSERT_NE(read_only, nullptr);
  EXPECT_FALSE(SwitchDesktop(read_only));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(input_name(), L"Default");
  ASSERT_TRUE(SwitchDesktop(other));
  EXPECT_EQ(input_name(), L"Other");
  EXPECT_EQ(peer(L"input-is Other"), 0u);
  // The input desktop that goes away leaves "Default" as the input desktop.
  CloseDesktop(read_only);
  // Both handles must go before the desktop does; no thread was ever set to it, so with this one
  // nothing holds it.
  CloseDesktop(other);
  EXPECT_EQ(input_name(), L"Default");
  EXPECT_EQ(peer(L"input-is Default"), 0u);
}

TEST_F(Desktops, ADesktopLivesWhileAHandleOrAThreadHoldsIt) {
  // Two handles to one desktop, the second through a differently cased name. Closing the first
  // leaves the desktop reachable because the second still holds it.
  HDESK first = CreateDesktopW(L"Brief", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  HDESK second = OpenDesktopW(L"BRIEF", 0, FALSE, GENERIC_READ);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(CloseDesktop(first));
  EXPECT_EQ(open_error(L"Brief", DESKTOP_READOBJECTS), 0u);

  HANDLE on = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE leave = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  BOOL set = FALSE;
  std::thread holder([&] {
    // Setting the thread adds a hold of its own, separate from the handle's.
    set = SetThreadDesktop(second);
    SetEvent(on);
    WaitForSingleObject(leave, INFINITE);
  });
  WaitForSingleObject(on, INFINITE);
  EXPECT_TRUE(set);
  // With this the last handle is gone, and the open that follows can succeed just because the
  // thread is still on the desktop.
  EXPECT_TRUE(CloseHandle(second)) << "the handle goes; the thread stays on the desktop";
  EXPECT_EQ(open_error(L"Brief", DESKTOP_READOBJECTS), 0u);
  SetEvent(leave);
  // The thread ends without moving to another desktop; its end alone must release the last hold.
  holder.join();
  EXPECT_EQ(open_error(L"Brief", DESKTOP_READOBJECTS), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  CloseHandle(on);
  CloseHandle(leave);
}

// Also when it was the input desktop: the input desktop is then "Default" again, without any other open of
// the dead desktop's name first.
TEST_F(Desktops, ADesktopOfAnotherProcessGoesWhenItDies) {
  // In the "hold" pass the input stays on "Default"; in the "show" pass the peer's desktop becomes
  // the input desktop, so its death must also move the input back.
  for (const wchar_t* mode : {L"hold", L"show"}) {
    SCOPED_TRACE(mode);
    // Manual-reset and named so that the peer can open it. It is closed at the end of each pass;
    // otherwise the next pass would find it already signalled and run ahead of its peer.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"desktop-held");
    PROCESS_INFORMATION pi = start_peer(std::wstring(mode) + L" Held desktop-held");
    ASSERT_NE(pi.hProcess, nullptr);
    // Waiting on the process as well turns a peer that dies early into a failed assertion
    // (WAIT_OBJECT_0 + 1) in place of an endless wait.
    const HANDLE either[] = {ready, pi.hProcess};
    ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, INFINITE), WAIT_OBJECT_0) << "the peer ended early";
    // Creating under a name in use opens the existing desktop and reports ERROR_ALREADY_EXISTS on
    // success. The desktop keeps the spelling it was first created with.
    HDESK held = CreateDesktopW(L"held", nullptr, nullptr, 0, DESKTOP_READOBJECTS, nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(info_of(held), L"Held");
    // Must be closed before the peer is ended, or this process would itself keep the desktop
    // alive.
    CloseDesktop(held);
    EXPECT_EQ(input_name(), std::wstring(mode) == L"show" ? L"Held" : L"Default");
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    EXPECT_EQ(input_name(), L"Default");
    EXPECT_EQ(open_error(L"Held", DESKTOP_READOBJECTS), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(ready);
  }
}

TEST_F(Desktops, ThreadDesktopsAndTheBusyRules) {
  using plx::platform::detail::current_thread_desktop;
  // A handle the process already has, not one opened for the caller: closing it is refused below
  // by both CloseDesktop and CloseHandle.
  const HDESK initial = GetThreadDesktop(GetCurrentThreadId());
  ASSERT_NE(initial, nullptr);
  EXPECT_EQ(info_of(initial), L"Default");
  HDESK seen_elsewhere = nullptr;
  std::thread([&] { seen_elsewhere = GetThreadDesktop(GetCurrentThreadId()); }).join();
  EXPECT_EQ(seen_elsewhere, initial) << "threads never set share the process's handle";
  EXPECT_FALSE(CloseDesktop(initial));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_FALSE(CloseHandle(initial));
  EXPECT_EQ(GetThreadDesktop(0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // mine and alias lead to the same desktop with different rights, and another leads to a
  // different one. That lets the test tell rules about a handle from rules about a desktop.
  HDESK mine = CreateDesktopW(L"Mine", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  HDESK alias = OpenDesktopW(L"Mine", 0, FALSE, DESKTOP_READOBJECTS);
  HDESK another = CreateDesktopW(L"Another", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_TRUE(mine && alias && another);
  // 0 stands for a thread on the initial "Default"; other desktops give a nonzero id.
  EXPECT_EQ(current_thread_desktop(), 0u);
  ASSERT_TRUE(SetThreadDesktop(mine));
  EXPECT_EQ(GetThreadDesktop(GetCurrentThreadId()), mine);
  const std::uint64_t mine_id = current_thread_desktop();
  ASSERT_TRUE(SetThreadDesktop(another));
  const std::uint64_t another_id = current_thread_desktop();
  EXPECT_NE(mine_id, 0u);
  EXPECT_NE(another_id, 0u);
  EXPECT_NE(mine_id, another_id);
  ASSERT_TRUE(SetThreadDesktop(alias)) << "any handle to the desktop will do";
  // The id belongs to the desktop, not to the handle: alias gives the same value as mine did.
  EXPECT_EQ(current_thread_desktop(), mine_id);
  EXPECT_FALSE(CloseDesktop(alias));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  // The busy rule covers just the handle the thread was set with. That is alias now, so mine can
  // go even though the thread is on its desktop.
  EXPECT_TRUE(CloseDesktop(mine)) << "another handle to the thread's desktop closes";
  // Leaving the desktop lifts the refusal, so alias closes next.
  ASSERT_TRUE(SetThreadDesktop(initial));
  EXPECT_EQ(current_thread_desktop(), 0u);
  EXPECT_TRUE(CloseDesktop(alias));
  EXPECT_TRUE(CloseDesktop(another));
  // The handle was closed just above, so its value no longer names anything.
  EXPECT_FALSE(SetThreadDesktop(another));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Desktops, NamesAndTypes) {
  HDESK lower = OpenDesktopW(L"default", 0, FALSE, DESKTOP_READOBJECTS);
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(info_of(lower), L"Default");
  EXPECT_EQ(info_of(lower, UOI_TYPE), L"Desktop");
  HDESK made = CreateDesktopW(L"MixedCase", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  // Opens the desktop made on the line before. The last error must be read directly afterwards,
  // since it is the sole sign that nothing new was created.
  HDESK again = CreateDesktopW(L"MIXEDCASE", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(info_of(again), L"MixedCase");

  HWINSTA station = GetProcessWindowStation();
  EXPECT_EQ(info_of(station), L"WinSta0");
  EXPECT_EQ(info_of(station, UOI_TYPE), L"WindowStation");
  // Asking again returns the same handle, not a new one. It belongs to the process, and closing it
  // is refused, unlike the handle opened explicitly below.
  EXPECT_EQ(GetProcessWindowStation(), station);
  EXPECT_FALSE(CloseWindowStation(station));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  HWINSTA opened = OpenWindowStationW(L"winsta0", FALSE, WINSTA_ENUMDESKTOPS);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(info_of(opened), L"WinSta0");
  EXPECT_TRUE(CloseWindowStation(opened));
  EXPECT_EQ(OpenWindowStationW(L"Service-0x0-3e7$", FALSE, WINSTA_ENUMDESKTOPS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Four characters are too few for "Default", which takes seven and the terminator. The call must
  // still report the full size in bytes, 8 * sizeof(wchar_t).
  wchar_t small[4];
  DWORD needed = 0;
  EXPECT_FALSE(GetUserObjectInformationW(lower, UOI_NAME, small, sizeof(small), &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, 8 * sizeof(wchar_t));
  EXPECT_FALSE(GetUserObjectInformationW(lower, 1, small, sizeof(small), &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A valid handle of the wrong kind is refused as an invalid handle, not as a bad parameter.
  EXPECT_FALSE(GetUserObjectInformationW(event, UOI_NAME, small, sizeof(small), &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
  CloseDesktop(again);
  CloseDesktop(made);
  CloseDesktop(lower);
}

TEST_F(Desktops, ArgumentsThatFail) {
  // Its value is irrelevant; the row needs a non-null address.
  int devmode = 0;
  struct row {
    const char* what;
    LPCWSTR name;
    LPCWSTR device;
    PVOID devmode;
    DWORD flags;
  };
  // Each row spoils one argument and leaves the others acceptable, so a refusal can be put down to
  // that one.
  const row rows[] = {
      {"no name", nullptr, nullptr, nullptr, 0},
      {"empty name", L"", nullptr, nullptr, 0},
      {"a path", L"WinSta0\\Mine", nullptr, nullptr, 0},
      {"a device", L"Mine", L"\\\\.\\DISPLAY1", nullptr, 0},
      {"a device mode", L"Mine", nullptr, &devmode, 0},
      {"unknown flags", L"Mine", nullptr, nullptr, 0x2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(CreateDesktopW(r.name, r.device, r.devmode, r.flags, GENERIC_ALL, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(open_error(L"Missing", DESKTOP_READOBJECTS), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The name that creation refuses as a parameter error is, when opening, merely a name that does
  // not exist.
  EXPECT_EQ(open_error(L"WinSta0\\Default", DESKTOP_READOBJECTS), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenDesktopW(nullptr, 0, FALSE, DESKTOP_READOBJECTS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenInputDesktop(0x10, FALSE, DESKTOP_READOBJECTS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Opening an existing desktop against its DACL: entries in order, generic rights mapped, rights outside the
// desktop's never granted. The owner is SYSTEM so that owner rights play no part.
TEST_F(Desktops, OpeningChecksTheDacl) {
  struct row {
    const wchar_t* sddl;
    ACCESS_MASK access;
    DWORD expected;
  };
  // 0x41 is READOBJECTS (0x1) with ENUMERATE (0x40). GENERIC_READ maps to those and READ_CONTROL,
  // so a DACL granting 0x41 refuses it. GENERIC_EXECUTE includes switching (0x100), so the leading
  // deny stops it, while CREATEWINDOW (0x2) passes that entry and reaches the grant. IO entries
  // are for inheritance and grant nothing on the object itself. An empty DACL grants nothing, and
  // MAXIMUM_ALLOWED fails when the result would be no rights at all.
  const row rows[] = {
      {L"O:SYD:(A;;0x41;;;WD)", DESKTOP_READOBJECTS | DESKTOP_ENUMERATE, ERROR_SUCCESS},
      {L"O:SYD:(A;;0x41;;;WD)", GENERIC_READ, ERROR_ACCESS_DENIED},  // also READ_CONTROL
      {L"O:SYD:(A;;0x41;;;WD)", DESKTOP_SWITCHDESKTOP, ERROR_ACCESS_DENIED},
      {L"O:SYD:(A;;GR;;;WD)", GENERIC_READ, ERROR_SUCCESS},
      {L"O:SYD:(D;;0x100;;;WD)(A;;GA;;;WD)", DESKTOP_CREATEWINDOW, ERROR_SUCCESS},
      {L"O:SYD:(D;;0x100;;;WD)(A;;GA;;;WD)", GENERIC_EXECUTE, ERROR_ACCESS_DENIED},
      {L"O:SYD:(A;;GA;;;WD)(D;;0x100;;;WD)", GENERIC_ALL, ERROR_SUCCESS},  // the grant came first
      {L"O:SYD:(A;IO;GA;;;WD)", DESKTOP_READOBJECTS, ERROR_ACCESS_DENIED},
      {L"O:SYD:(A;;GA;;;S-1-5-32-545)", GENERIC_ALL, ERROR_SUCCESS},  // Users, a group of the token
      {L"O:SYD:(A;;GA;;;S-1-5-32-546)", DESKTOP_READOBJECTS, ERROR_ACCESS_DENIED},
      {L"O:SYD:", DESKTOP_READOBJECTS, ERROR_ACCESS_DENIED},
      {L"O:SYD:(A;;GA;;;WD)", SYNCHRONIZE, ERROR_ACCESS_DENIED},
      {L"O:SYD:(A;;0x41;;;WD)", MAXIMUM_ALLOWED, ERROR_SUCCESS},
      {L"O:SYD:(A;IO;GA;;;WD)", MAXIMUM_ALLOWED, ERROR_ACCESS_DENIED},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.sddl << " asking 0x" << std::hex << r.access);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(r.sddl, SDDL_REVISION_1, &sd, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), sd, FALSE};
    // A new name for each row: creating under an existing one would open that desktop and leave
    // its old descriptor in force.
    const std::wstring name = L"Checked" + std::to_wstring(n++);
    HDESK created = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, &attributes);
    // Freed before the checks, which therefore run against what the desktop itself keeps.
    LocalFree(sd);
    // Must succeed even in rows whose DACL grants nothing, because the creator's access is not
    // checked against the descriptor it supplies.
    ASSERT_NE(created, nullptr) << GetLastError();
    EXPECT_EQ(open_error(name.c_str(), r.access), r.expected);
    CloseDesktop(created);
  }
  // A handle holds what it was granted: MAXIMUM_ALLOWED of a read-only DACL cannot switch.
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYD:(A;;0x41;;;WD)", SDDL_REVISION_1, &sd,
                                                                   nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), sd, FALSE};
  HDESK created = CreateDesktopW(L"ReadOnly", nullptr, nullptr, 0, GENERIC_ALL, &attributes);
  LocalFree(sd);
  // Succeeds with whatever the DACL grants, here 0x41. Switching needs 0x100, so it fails on this
  // handle and works on the creator's.
  HDESK most = OpenDesktopW(L"ReadOnly", 0, FALSE, MAXIMUM_ALLOWED);
  ASSERT_NE(most, nullptr);
  EXPECT_FALSE(SwitchDesktop(most));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(SwitchDesktop(created)) << "its creator got what it asked for";
  CloseDesktop(most);
  CloseDesktop(created);
}

TEST_F(Desktops, SecurityOfDefaultAndOfNewDesktops) {
  // READ_CONTROL alone is enough to read the owner and the DACL; replacing the DACL would need
  // WRITE_DAC, as the refusal below shows.
  HDESK reader = OpenDesktopW(L"Default", 0, FALSE, READ_CONTROL);
  ASSERT_NE(reader, nullptr);
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetSecurityInfo(reader, SE_WINDOW_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                            nullptr, &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(sid_text(owner), L"S-1-5-18");
  // 0xf01ff is the standard rights 0xf0000 plus the nine desktop rights 0x1ff. The entries are
  // SYSTEM, Administrators and the user, in that order.
  EXPECT_EQ(acl_text(dacl), L"A:0xf01ff:S-1-5-18 A:0xf01ff:S-1-5-32-544 A:0xf01ff:" + my_user());
  EXPECT_EQ(SetSecurityInfo(reader, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_ACCESS_DENIED))
      << "READ_CONTROL does not write";
  // owner and dacl point into this block, so it is freed after their last use.
  LocalFree(sd);
  HDESK no_read = OpenDesktopW(L"Default", 0, FALSE, DESKTOP_READOBJECTS);
  // 5 is ERROR_ACCESS_DENIED, in the form dacl_of gives a failure: the handle was opened without
  // READ_CONTROL.
  EXPECT_EQ(dacl_of(no_read), L"error 5");
  EXPECT_EQ(GetSecurityInfo(no_read, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            nullptr),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));

  HDESK mine = CreateDesktopW(L"Mine", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_EQ(GetSecurityInfo(mine, SE_WINDOW_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                            &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  // A new desktop is owned by the user who creates it, while "Default" is owned by SYSTEM. Its
  // DACL grants the same three the same rights, with the user listed first.
  EXPECT_EQ(sid_text(owner), my_user());
  LocalFree(sd);
  EXPECT_EQ(dacl_of(mine), L"A:0xf01ff:" + my_user() + L" A:0xf01ff:S-1-5-18 A:0xf01ff:S-1-5-32-544");

  // The machine keeps at most 1 KiB of descriptor per desktop; a larger one leaves the old in place.
  std::vector<EXPLICIT_ACCESS_W> many(40);
  // Kept allocated until the list has been built from the entries that refer to them, then freed
  // one by one.
  std::vector<PSID> sids(many.size());
  for (std::size_t i = 0; i < many.size(); ++i) {
    const std::wstring text = L"S-1-5-21-1-2-3-" + std::to_wstring(1000 + i);
    ASSERT_TRUE(ConvertStringSidToSidW(text.c_str(), &sids[i]));
    many[i] = plx::testing::explicit_for(sids[i], GRANT_ACCESS, DESKTOP_READOBJECTS);
  }
  PACL large = nullptr;
  ASSERT_EQ(SetEntriesInAclW(static_cast<ULONG>(many.size()), many.data(), nullptr, &large),
            static_cast<DWORD>(ERROR_SUCCESS));
  // Each SID has five subauthorities and takes 28 bytes, which makes an entry of 36. Forty of them
  // and the 8-byte header come to 1448 bytes, so the ACL by itself exceeds the limit.
  ASSERT_GT(large->AclSize, 1024);
  const std::wstring before = dacl_of(mine);
  EXPECT_EQ(SetSecurityInfo(mine, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, large, nullptr),
            static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  // The refused write must be all or nothing: the DACL reads the same as before it.
  EXPECT_EQ(dacl_of(mine), before);
  LocalFree(large);
  for (PSID sid : sids) LocalFree(sid);
  CloseDesktop(mine);
  CloseDesktop(no_read);
  CloseDesktop(reader);
}

TEST_F(Desktops, AMachineSwitchStartsAfresh) {
  ASSERT_NE(CreateDesktopW(L"FirstMachine", nullptr, nullptr, 0, GENERIC_ALL, nullptr), nullptr);
  // With the handles left open and this thread on it, the desktop would live on. Its absence at
  // the end can therefore come just from the change of machine.
  ASSERT_TRUE(SetThreadDesktop(OpenDesktopW(L"FirstMachine", 0, FALSE, GENERIC_ALL)));
  plx::testing::temp_machine second;
  // Asked for after the switch, since handles from the first machine say nothing about the second.
  const HDESK fresh = GetThreadDesktop(GetCurrentThreadId());
  EXPECT_EQ(info_of(fresh), L"Default") << "the thread is back on the new machine's Default";
  // It is the thread's current desktop, so the busy rule holds on the new machine as well.
  EXPECT_FALSE(CloseDesktop(fresh));
  EXPECT_EQ(open_error(L"FirstMachine", DESKTOP_READOBJECTS), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The engine as a service in session 0, where "Default" grants SYSTEM and Administrators: a thread that
// impersonates the session user (an administrator's limited token) is checked as that user.
class DesktopImpersonation : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = false;
    Json::Value doc;
    doc["run_as"] = "system";
    Json::Value session;
    // The id that WTSQueryUserToken is given in the test; without this session there would be no
    // user token to impersonate.
    session["id"] = 1;
    session["user"] = "User";
    doc["sessions"].append(session);
    p.document = doc;
    return p;
  }
};

TEST_F(DesktopImpersonation, TheThreadTokenIsChecked) {
  // Checked first as the process's own SYSTEM identity, so the later refusal is due to the
  // impersonation.
  EXPECT_EQ(open_error(L"Default", GENERIC_ALL), 0u);
  HANDLE user = nullptr;
  ASSERT_TRUE(WTSQueryUserToken(1, &user)) << GetLastError();
  ASSERT_TRUE(ImpersonateLoggedOnUser(user));
  // A deny-only group counts for deny entries but cannot satisfy a grant, and the user has no
  // entry of its own on this "Default".
  EXPECT_EQ(open_error(L"Default", DESKTOP_READOBJECTS), static_cast<DWORD>(ERROR_ACCESS_DENIED))
      << "Administrators is a deny-only group of the limited token";
  // Impersonation stays on the thread until reverted; the check that follows needs the process's
  // token again.
  ASSERT_TRUE(RevertToSelf());
  EXPECT_EQ(open_error(L"Default", GENERIC_ALL), 0u);
  CloseHandle(user);
}

}  // namespace

namespace {

// Counts the top-level windows on the calling thread's desktop, so the answer depends on the
// thread that calls it. The counter travels through the LPARAM, and the comma expression returns
// TRUE to keep the enumeration going.
std::size_t windows_listed() {
  std::size_t count = 0;
  EnumWindows([](HWND, LPARAM n) -> BOOL { return ++*reinterpret_cast<std::size_t*>(n), TRUE; },
              reinterpret_cast<LPARAM>(&count));
  return count;
}

}  // namespace

// A thread that owns a window stays on the window's desktop until the window is gone, and each desktop lists
// only its own windows.
TEST_F(Desktops, AThreadsWindowsHoldItOnItsDesktop) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.lpszClassName = L"Held";
  // Registered on this thread but used by the one below: a window class belongs to the process,
  // not to a thread or a desktop.
  ASSERT_NE(RegisterClassExW(&window_class), 0);
  HDESK other = CreateDesktopW(L"Other", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_NE(other, nullptr);
  const HDESK initial = GetThreadDesktop(GetCurrentThreadId());
  DWORD moved_with_window = 0, error = 0, moved_after = 0;
  std::size_t on_other = 0, on_default = 0;
  std::thread([&] {
    ASSERT_TRUE(SetThreadDesktop(other));
    HWND window = CreateWindowExW(0, L"Held", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    on_other = windows_listed();
    // A new thread does not inherit its creator's desktop. It starts on the process's "Default"
    // and so must not see the window on "Other".
    std::thread([&] { on_default = windows_listed(); }).join();
    HDESK back = OpenDesktopW(L"Default", 0, FALSE, DESKTOP_READOBJECTS);
    moved_with_window = SetThreadDesktop(back);
    // Read before DestroyWindow, which could change the last error.
    error = GetLastError();
    // Has to be done by the thread that owns the window. With the window gone, the same move that
    // was just refused goes through.
    DestroyWindow(window);
    moved_after = SetThreadDesktop(back);
    SetThreadDesktop(initial);  // so that `back` can be closed
    CloseDesktop(back);
  }).join();
  EXPECT_EQ(on_other, 1u);
  EXPECT_EQ(on_default, 0u) << "the window is not on the default desktop";
  EXPECT_FALSE(moved_with_window);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BUSY));
  EXPECT_TRUE(moved_after);
  EXPECT_TRUE(CloseDesktop(other));
  // A class cannot be unregistered while a window of it exists, so this follows the thread that
  // destroyed it.
  EXPECT_TRUE(UnregisterClassW(L"Held", nullptr));
}
