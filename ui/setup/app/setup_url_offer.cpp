// The acceptance of the URL offer on a remote offer page: the check box whose command names the installer's
// address marks the offer accepted with the box's value and the command's address, arguments and product id.
// The download and start of the installer come later, after the product's own installation.
#include <string>
#include <vector>

#include "engine/gui/gui_globals.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/setup/app/command_origin.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

bool IsCheckBox(HELEMENT element) {
  LPCWSTR type = nullptr;
  return HTMLayoutGetAttributeByName(element, "type", &type) == HL_OK && type && std::wstring(type) == L"checkbox";
}

// The box's control value as an integer: its state or its number; 0 for anything else.
std::int32_t BoxValue(HELEMENT box) {
  HL_VALUE value{};
  if (HTMLayoutControlGetValue(box, &value) != HL_OK) return 0;
  if (value.type == HL_T_BOOL || value.type == HL_T_INT) return value.int_value;
  return value.type == HL_T_STRING && value.string_value ? plx::setup_commands::ReadInt(value.string_value) : 0;
}

BOOL CALLBACK Collect(HELEMENT element, LPVOID into) {
  HTMLayout_UseElement(element);
  static_cast<std::vector<HELEMENT>*>(into)->push_back(element);
  return FALSE;
}

}  // namespace

bool SetupApp::OnInstallFromUrl(HELEMENT clicked) {
  SetupWnd* window = MainWindow();
  LocalStorage* store = plx::mervik::SharedSetupData();
  if (!window || !window->m_hWnd) return false;
  HELEMENT frame = window->GetElementById(L"remote_offer");
  if (!frame) frame = window->GetElementById(L"online_version");
  if (!frame) return false;

  std::vector<HELEMENT> boxes;
  HELEMENT document = nullptr;
  if (HTMLayoutGetNthChild(frame, 0, &document) == HL_OK && document)
    HTMLayoutSelectElementsW(document, L"*[type=\"checkbox\"]", &Collect, &boxes);
  if (clicked && IsCheckBox(clicked)) Collect(clicked, &boxes);

  bool accepted = false;
  const std::shared_ptr<plx::offering::RemoteOffer> offer =
      store && store->offer_manager ? store->offer_manager->remote_offer() : nullptr;
  for (HELEMENT box : boxes) {
    LPCWSTR text = nullptr;
    if (!accepted && offer && HTMLayoutGetAttributeByName(box, "px_command", &text) == HL_OK && text) {
      const PxHtm_Command command(text, box, nullptr);
      const auto url = command.parameters.find(L"url");
      if (command.parts.size() >= 2 && command.parts[1] == L"install_from_url" && url != command.parameters.end()) {
        offer->offered = true;
        offer->offer_result = BoxValue(box);
        offer->url = url->second;
        if (const auto arguments = command.parameters.find(L"arguments"); arguments != command.parameters.end())
          offer->installer_arguments = arguments->second;
        if (const auto id = command.parameters.find(L"product_id"); id != command.parameters.end())
          offer->product_id = plx::setup_commands::ReadInt(id->second);
        accepted = true;
      }
    }
    HTMLayout_UnuseElement(box);
  }
  return accepted;
}
