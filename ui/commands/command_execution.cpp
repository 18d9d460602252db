// Carrying out a page command on its target: the application, a behaviour, a hosted child, a button, the
// window itself or a web link; and the step report of a command that belongs to a sequence.
#include <string>

#include "framework/strings/conversions.h"
#include "framework/strings/wide_text.h"
#include "platform/locales/code_pages.h"
#include "ui/app/px_app.h"
#include "ui/behaviors/px_behav.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/hosted/hosted_windows.h"
#include "ui/window/pxhtm_base.h"

namespace {

// Messages a hosted child receives from the child_window command: the third part as text, and in send mode
// the caller's value.
constexpr UINT kChildWindowPost = WM_APP + 3;
constexpr UINT kChildWindowSend = WM_APP + 4;
// How far the command looks up for the body around its element, and for a popup around it.
constexpr UINT kBodyDepth = 100;
constexpr UINT kPopupDepth = 10;

BOOL CALLBACK TakeFirst(HELEMENT element, LPVOID found) {
  *static_cast<HELEMENT*>(found) = element;
  return TRUE;
}

// The link of a shell_exec text: from whichever of "http:" and "https:" comes first, backquotes trimmed from
// both ends; empty without one.
std::wstring LinkOf(const std::wstring& text) {
  const std::size_t http = text.find(L"http:");
  const std::size_t https = text.find(L"https:");
  const std::size_t start = std::min(http, https);
  if (start == std::wstring::npos) return {};
  std::wstring link = text.substr(start);
  const std::size_t first = link.find_first_not_of(L'`');
  if (first == std::wstring::npos) return {};
  link = link.substr(first, link.find_last_not_of(L'`') - first + 1);
  return link;
}

bool RunOnBehaviour(PxApp* app, PxHtm_Command& command) {
  if (!app) return false;
  const std::wstring& name = command.parts[1];
  const std::string wanted = plx::strings::to_narrow(name.c_str(), name.size(), CP_ACP);
  for (const auto& behaviour : app->Behaviours()) {
    if (wanted != behaviour->name) continue;
    // The command past the behaviour's name is what the behaviour is asked to do.
    const std::wstring what = command.parts.size() > 2
                                  ? plx::strings::JoinWide(command.parts.begin() + 2, command.parts.end(), L":")
                                  : std::wstring();
    auto* px = dynamic_cast<PxBehav*>(behaviour.get());
    return px && px->OnCommand(what, command.element, command.element);
  }
  return false;
}

void RunOnChildWindow(PxHtm_Command& command, bool send_mode, LPARAM value) {
  if (!command.element) return;
  HELEMENT body = nullptr;
  HTMLayoutSelectParentW(command.element, L"body", kBodyDepth, &body);
  if (!body) return;
  const std::wstring selector = L"widget[type=\"" + command.parts[1] + L"\"]";
  HELEMENT widget = nullptr;
  HTMLayoutSelectElementsW(body, selector.c_str(), &TakeFirst, &widget);
  if (!widget) return;
  LPCWSTR key = nullptr;
  HTMLayoutGetAttributeByName(widget, "p", &key);
  const HWND hosted = key ? plx::ui::hosted::FindHostedWindow(key) : nullptr;
  if (!hosted || command.parts.size() < 3) return;
  // The text travels by pointer within the process; a copy keeps it while the receiver runs.
  const std::wstring text = command.parts[2];
  if (send_mode) {
    SendMessageW(hosted, kChildWindowSend, reinterpret_cast<WPARAM>(text.c_str()), value);
    return;
  }
  HELEMENT popup = nullptr;
  HTMLayoutSelectParentW(command.element, L"menu,popup", kPopupDepth, &popup);
  UINT state = 0;
  if (popup && HTMLayoutGetElementState(popup, &state) == HL_OK && (state & STATE_POPUP) != 0)
    HTMLayoutHidePopup(popup);
  SendMessageW(hosted, kChildWindowPost, reinterpret_cast<WPARAM>(text.c_str()), 0);
}

bool ClickButton(const std::wstring& selector, HWND& window) {
  if (!window || !IsWindowEnabled(window)) return false;
  if (PxHtm_Base* core = PxHtm_Base::FromHwnd(window)) {
    HELEMENT root = nullptr;
    HELEMENT button = nullptr;
    if (HTMLayoutGetRootElement(core->GetHwnd(), &root) == HL_OK && root)
      HTMLayoutSelectElementsW(root, selector.c_str(), &TakeFirst, &button);
    if (button) {
      BOOL handled = FALSE;
      HTMLayoutSendEvent(button, BUTTON_CLICK, button, 0, &handled);
    }
  } else {
    SendMessageW(window, WM_CLOSE, 0, 0);
    window = nullptr;
  }
  return true;
}

}  // namespace

bool PxHtm_Command::Execute(HWND target, bool send_mode, LPARAM value) {
  PxApp* app = PxApp::Current();
  if (compound) {
    if (!app) return false;
    app->Enqueue(text.c_str(), reinterpret_cast<WPARAM>(target), element, core);
    return true;
  }
  if (parts.size() < 2) return false;
  if (sequence_id != -1 && !(window && IsWindow(window) && IsWindowVisible(window))) ForgetSender();

  const std::wstring& what = parts[0];
  bool handled = false;
  bool reports = true;
  if (what == L"app" || what == L"frame") {
    handled = app && app->OnPxCommand(this);
  } else if (what == L"shell_exec") {
    const std::wstring link = LinkOf(text);
    if (!link.empty() && app) {
      SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      app->OpenUrl(link);
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      handled = true;
    }
  } else if (what == L"behavior") {
    handled = RunOnBehaviour(app, *this);
    reports = false;
  } else if (what == L"child_window") {
    RunOnChildWindow(*this, send_mode, value);
    handled = true;
  } else if (what == L"click_button") {
    handled = ClickButton(parts[1], target);
  } else if (what == L"this_window") {
    if (parts[1] == L"redraw") {
      HTMLayoutUpdateWindow(target);
      handled = true;
    } else {
      reports = false;
      if (core) {
        core->OnCommand(*this);
        handled = true;
      }
    }
  } else if (what == L"vps") {
    if (app) app->OnVpsCommand(this);
    handled = true;
  } else {
    reports = false;
  }

  // The invoker deletes the finished step, this command among them: nothing of it is touched afterwards.
  if (reports && sequence_id != -1 && !no_step_report && invoker) {
    Invoker* const owner = invoker;
    const int id = sequence_id;
    const std::wstring name = GetName();
    owner->StepDone(id, name, reinterpret_cast<WPARAM>(target));
  }
  return handled;
}
