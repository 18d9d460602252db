// A look at the setup's consent prompt while it is open. The prompt runs on a thread of its own (on the secure
// desktop) or on the GUI thread, so it is read on whichever thread owns it. The probe knows the prompt is
// complete from its last step, the accessibility focus event for the page's root, which a WinEvent hook of the
// test's thread receives; then it reads the page and the window, and presses buttons and types keys through
// the machine's input road.
//
// Thread safety: the test's thread, which must install the probe before the prompt is asked for.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_messages.h"
#include "platform/gui/detail/message_queues.h"
#include "platform/base/wide.h"
#include "platform/gui/inspection/remote_input.h"
#include "platform/windows.h"
#include "tests/support/html_view.h"
#include "ui/setup/tests/support/open_box_probe.h"

namespace plx::setup_testing {

// What the open prompt shows.
struct consent_view {
  HWND window = nullptr;
  DWORD thread = 0;
  std::wstring desktop;  // the name of its thread's desktop
  HWND owner = nullptr;
  std::wstring title;
  std::string text_html;
  std::wstring ask, password_label, yes, no;
  std::wstring close_acc_text;
  std::wstring brand, edition;
  bool password_shown = false;
  bool password_focused = false;
  std::wstring password_value;
  std::wstring password_invalid;  // the attribute's value, "<none>" without it
  RECT window_rect{};
  bool topmost = false;
  std::map<std::wstring, RECT> boxes;  // "yes", "no", "close", "password": border boxes, view coordinates
};

inline std::wstring desktop_name_of(DWORD thread) {
  wchar_t name[64] = {};
  DWORD needed = 0;
  HDESK desktop = GetThreadDesktop(thread);
  if (!desktop || !GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof(name), &needed)) return L"?";
  return name;
}

// Runs `call` on the thread that owns `window` and waits for it; false when the thread is gone.
inline bool on_thread_of(HWND window, const std::function<void()>& call) {
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  return thread && plx::platform::detail::run_on_thread(thread, call, k_box_wait_ms);
}

inline consent_view read_consent(HWND window) {
  using plx::testing::attribute_of;
  using plx::testing::by_id;
  using plx::testing::text_of;
  consent_view v;
  v.window = window;
  v.thread = GetWindowThreadProcessId(window, nullptr);
  v.desktop = desktop_name_of(v.thread);
  v.owner = GetWindow(window, GW_OWNER);
  HELEMENT root = plx::testing::root_of(window);
  if (!root) return v;
  v.title = text_of(by_id(root, L"title"));
  v.text_html = plx::testing::html_of(by_id(root, L"text"), false);
  v.ask = text_of(by_id(root, L"txt_ask"));
  v.password_label = text_of(by_id(root, L"txt_pwd"));
  v.yes = text_of(by_id(root, L"yes"));
  v.no = text_of(by_id(root, L"no"));
  v.close_acc_text = attribute_of(by_id(root, L"close"), "acc_text");
  HELEMENT body = by_id(root, L"body");
  v.brand = attribute_of(body, "brand");
  v.edition = attribute_of(body, "edition");
  v.password_shown = attribute_of(by_id(root, L"password_div"), "hidden") == L"<none>";
  HELEMENT password = by_id(root, L"password");
  v.password_focused = (plx::testing::state_of(password) & STATE_FOCUS) != 0;
  v.password_value = text_of(password);
  v.password_invalid = attribute_of(password, "invalid_value");
  for (const wchar_t* id : {L"yes", L"no", L"close", L"password"}) v.boxes[id] = plx::testing::box_of(by_id(root, id));
  GetWindowRect(window, &v.window_rect);
  v.topmost = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  return v;
}

class consent_probe {
 public:
  consent_probe() {
    events().clear();
    hook_ = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &consent_probe::on_event,
                            GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    EXPECT_NE(hook_, nullptr);
  }
  ~consent_probe() {
    if (hook_) UnhookWinEvent(hook_);
  }
  consent_probe(const consent_probe&) = delete;
  consent_probe& operator=(const consent_probe&) = delete;

  // Waits until the setup window's open prompt has raised the focus event for its page's root, then reads it;
  // nullopt when none completed within the bound.
  std::optional<consent_view> wait(const plx::mervik::ISetupWindowState& setup) {
    const ULONGLONG deadline = GetTickCount64() + k_box_wait_ms;
    while (GetTickCount64() < deadline) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, k_box_poll_ms, QS_ALLINPUT);
      MSG message{};
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);  // runs the hook
      const HWND prompt = setup.ModalDialog();
      for (const event& e : events()) {
        if (!prompt || e.window != prompt) continue;
        std::optional<consent_view> seen;
        UINT root_uid = 0;
        if (!on_thread_of(prompt, [&] {
              if (HELEMENT root = plx::testing::root_of(prompt)) root_uid = plx::testing::uid_of(root);
              seen = read_consent(prompt);
            }))
          continue;
        if (static_cast<LONG>(root_uid) == e.object) return seen;
      }
    }
    return std::nullopt;
  }

 private:
  struct event {
    HWND window;
    LONG object;
  };
  static std::vector<event>& events() {
    thread_local std::vector<event> seen;
    return seen;
  }
  static void CALLBACK on_event(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
    events().push_back({window, object});
  }

  HWINEVENTHOOK hook_ = nullptr;
};

// Reads the prompt again (on its thread) until `done` holds for what it shows; false at the bound.
inline ::testing::AssertionResult wait_for_view(HWND prompt, const std::function<bool(const consent_view&)>& done,
                                                DWORD machine_ms = k_box_wait_ms) {
  const ULONGLONG deadline = GetTickCount64() + machine_ms;
  std::optional<consent_view> seen;
  while (GetTickCount64() < deadline) {
    if (!IsWindow(prompt) || !on_thread_of(prompt, [&] { seen = read_consent(prompt); }))
      return ::testing::AssertionFailure() << "the prompt is gone";
    if (seen && done(*seen)) return ::testing::AssertionSuccess();
    Sleep(k_box_poll_ms);
  }
  return ::testing::AssertionFailure() << "the password field holds \"" << plx::platform::to_utf8(seen ? seen->password_value : L"?")
                                       << "\", its mark \"" << plx::platform::to_utf8(seen ? seen->password_invalid : L"?") << "\"";
}

// A person's click in the middle of the prompt's element `id`.
inline plx::platform::detail::frame_status press(const consent_view& view, const std::wstring& id) {
  const RECT& r = view.boxes.at(id);
  return plx::platform::detail::deliver_click(view.window, (r.left + r.right) / 2, (r.top + r.bottom) / 2,
                                              plx::platform::detail::input_action::click);
}

inline plx::platform::detail::frame_status type(const consent_view& view, const char* keys) {
  return plx::platform::detail::deliver_keys(view.window, keys);
}

// Whether the input road took the input (open_box_probe.h's input_taken), saying what it answered when not.
inline ::testing::AssertionResult taken(plx::platform::detail::frame_status status) {
  if (input_taken(status)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the input road answered " << static_cast<int>(status);
}

}  // namespace plx::setup_testing
