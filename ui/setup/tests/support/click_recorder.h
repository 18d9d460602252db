// The button clicks that reach chosen elements of the setup window, seen at the window's root as they sink
// towards their target, before any page behaviour handles them (a handled click bubbles no more). An answered
// frame disables its buttons, so the recorder marks the end of what was posted with a click on a marker
// button of its own, appended to the page's body, which nothing disables.
//
// Thread safety: attach() and the handler run on the GUI thread; clicks() is called on the test's thread and
// reads the record through `on_gui`, which runs a call on the GUI thread and waits for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/htmlayout.h"
#include "platform/windows.h"
#include "ui/setup/window/setup_wnd.h"

namespace plx::setup_testing {

class click_recorder {
 public:
  static constexpr const wchar_t* k_marker = L"click_marker";

  // On the GUI thread, once the page is shown: records the clicks of `ids` from now on (the record is cleared).
  void attach(SetupWnd& window, const std::vector<const wchar_t*>& ids) {
    recorded_.clear();
    ids_.assign(ids.begin(), ids.end());
    ids_.push_back(k_marker);
    HELEMENT root = nullptr;
    if (HTMLayoutGetRootElement(window.m_hWnd, &root) != HL_OK || !root) return;
    if (root != root_) HTMLayoutAttachEventHandler(root, &click_recorder::on_event, this, HANDLE_BEHAVIOR_EVENT);
    root_ = root;
    HELEMENT body = window.GetElementById(L"body");
    HELEMENT marker = nullptr;
    if (!body || HTMLayoutCreateElement("button", nullptr, &marker) != HL_OK) return;
    HTMLayoutInsertElement(marker, body, 0x7FFFFFFF);
    HTMLayoutSetAttributeByName(marker, "id", k_marker);
  }

  // The clicks since the last call, once a marker click posted now has arrived (every click posted before it
  // has); `arrived` false when it did not within `machine_ms`.
  std::vector<std::wstring> clicks(const std::function<bool(const std::function<void()>&)>& on_gui, SetupWnd& window,
                                   bool* arrived, DWORD machine_ms) {
    on_gui([&] {
      if (HELEMENT marker = window.GetElementById(k_marker)) HTMLayoutPostEvent(marker, BUTTON_CLICK, marker, 0);
    });
    std::vector<std::wstring> seen;
    const ULONGLONG deadline = GetTickCount64() + machine_ms;
    *arrived = false;
    while (!*arrived && GetTickCount64() < deadline) {
      on_gui([&] { seen = recorded_; });
      *arrived = !seen.empty() && seen.back() == k_marker;
      if (!*arrived) Sleep(10);
    }
    if (*arrived) seen.pop_back();
    on_gui([&] { recorded_.clear(); });
    return seen;
  }

 private:
  static BOOL CALLBACK on_event(LPVOID tag, HELEMENT, UINT group, LPVOID params) {
    if (group != HANDLE_BEHAVIOR_EVENT) return FALSE;
    const auto* event = static_cast<const HL_BEHAVIOR_EVENT_PARAMS*>(params);
    if (event->code != (BUTTON_CLICK | HL_SINKING) || !event->target) return FALSE;  // once per click
    LPCWSTR id = nullptr;
    HTMLayoutGetAttributeByName(event->target, "id", &id);
    auto* self = static_cast<click_recorder*>(tag);
    for (const std::wstring& wanted : self->ids_)
      if (id && wanted == id) self->recorded_.push_back(id);
    return FALSE;
  }

  std::vector<std::wstring> ids_;       // GUI thread only
  std::vector<std::wstring> recorded_;  // GUI thread only
  HELEMENT root_ = nullptr;             // the root the handler is attached to
};

}  // namespace plx::setup_testing
