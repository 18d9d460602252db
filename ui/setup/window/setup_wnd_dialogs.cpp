// The setup window's message box: the one it shows for every message box request (the engine's and its own by
// string ids). The log viewer and the consent prompt have files of their own beside this one.
#include <string>

#include "engine/gui/setup_gui_messages.h"
#include "platform/windows.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/dialogs/htm_dlg_message_box.h"
#include "ui/setup/window/setup_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr wchar_t kMessageBoxPage[] = L"IDR_HTM_MESSAGEBOX";

// The owner's "body" marked "msgbox" while a box is open over it. It is looked up again to take the mark
// away, since the owner's page may have been reloaded while the box was open.
void MarkOwnerBody(HWND owner, bool open) {
  HELEMENT root = nullptr;
  if (!owner || HTMLayoutGetRootElement(owner, &root) != HL_OK || !root) return;
  HELEMENT body = plx::ui::window::FirstVisited(root, nullptr, "id", L"body");
  if (!body) return;
  HTMLayoutSetAttributeByName(body, "msgbox", open ? L"" : nullptr);
  HTMLayoutUpdateElement(body, FALSE);
}

void SyncLanguage() {
  if (SetupApp* app = SetupApp::Current()) app->SyncLanguage();
}

}  // namespace

LRESULT SetupWnd::OnMessageBox(WPARAM wparam, LPARAM lparam) {
  const auto* request = reinterpret_cast<const plx::mervik::SetupMessageBoxRequest*>(lparam);
  if (wparam != plx::mervik::kMessageBoxFields || !request) return 0;
  SyncLanguage();
  Htm_DlgMessageBox box(request->owner, request->text ? request->text : L"",
                        request->second_text ? request->second_text : L"", request->caption ? request->caption : L"",
                        request->style);
  box.Kind = request->style;
  MarkOwnerBody(request->owner, true);
  const INT_PTR shown = box.ShowModalPage(kMessageBoxPage);
  const LRESULT result = shown == 0 ? plx::mervik::MakeHeapAnswer(box.Answer) : 0;
  MarkOwnerBody(request->owner, false);
  return result;
}

std::int32_t SetupWnd::ShowMessageBoxById(HWND owner, UINT text_id, UINT caption_id, UINT style, UINT reserved,
                                          UINT second_text_id) {
  std::wstring texts[3];
  const UINT ids[3] = {text_id, second_text_id, caption_id};
  for (int i = 0; i < 3; ++i)
    if (ids[i] != 0 && !SetupApp::LoadLocalizedString(ids[i], texts[i], 0, true)) return 0;
  plx::mervik::SetupMessageBoxRequest request;
  request.owner = owner;
  request.text = texts[0].c_str();
  request.second_text = texts[1].c_str();
  request.caption = texts[2].c_str();
  request.style = style;
  request.reserved = reserved;
  return plx::mervik::TakeHeapAnswer(
      ::SendMessageW(m_hWnd, plx::mervik::kSetupMessageBox, plx::mervik::kMessageBoxFields,
                     reinterpret_cast<LPARAM>(&request)));
}
