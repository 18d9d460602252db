// A window of the framework classes that embeds the window core and shows the page itself (its own handle
// is the core's window), as the framework's dialogs do: the engine's procedure sees every message first.
// It keeps the command texts offered to OnCommand (taking them while `takes_commands` is set) and the
// behaviour events that reach the window level ("<code in hex> <target id>").
//
// Thread safety: the GUI thread that creates the window.
#pragma once

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/window/pxhtm_base.h"

namespace plx::ui_testing {

class core_window : public CWnd, public PxHtm_Base {
 public:
  explicit core_window(std::shared_ptr<PxHostServices> host_services = nullptr)
      : PxHtm_Base(std::move(host_services)) {}

  // A visible popup of the given size at (x, y).
  bool Create(int x, int y, int width, int height, LPCWSTR title = L"core window") {
    return CreateEx(0, nullptr, title, WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr) != FALSE;
  }

  HWND GetHwnd() override { return m_hWnd; }
  bool OnCommand(PxHtm_Command& command) override {
    commands.push_back(command.text);
    return takes_commands;
  }

  std::vector<std::wstring> commands;
  bool takes_commands = true;
  std::vector<std::wstring> events;

 protected:
  BOOL HandleBehaviorEvent(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) override {
    LPCWSTR id = nullptr;
    HTMLayoutGetAttributeByName(params.target, "id", &id);
    wchar_t code[16];
    swprintf(code, 16, L"%X", params.code);
    events.push_back(std::wstring(code) + L" " + (id ? id : L"-"));
    return PxHtm_Base::HandleBehaviorEvent(element, params);
  }
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    BOOL handled = FALSE;
    const LRESULT result = HTMLayoutProcND(m_hWnd, message, wparam, lparam, &handled);
    return handled ? result : CWnd::WindowProc(message, wparam, lparam);
  }
};

}  // namespace plx::ui_testing
