// Popup messages through the GUI's toaster manager: one toaster per category, options from the flags.
#include "ui/toasters/px_toaster_manager.h"

#include <new>
#include <string>

#include "ui/toasters/px_htm_popup.h"
#include "ui/toasters/px_popup_message_params.h"

using plx::common_ui::popups::IToaster;
using plx::common_ui::popups::PopupParams;
using plx::common_ui::popups::ToasterManager;

std::unique_ptr<PopupParams> PxPopupMessageParams::Clone() const {
  return std::unique_ptr<PopupParams>(new (std::nothrow) PxPopupMessageParams(*this));
}

std::shared_ptr<IToaster> PxToasterManager::DoToasterMessage(const PopupParams& params) {
  if (params.kind != PxPopupMessageParams::kPopupMessageKind) return ToasterManager::DoToasterMessage(params);
  const auto* message = dynamic_cast<const PxPopupMessageParams*>(&params);
  if (!message) return nullptr;
  PxPopupMessageParams shown(*message);
  if (shown.category >= PxPopupMessageParams::kFirstCategory && shown.category <= PxPopupMessageParams::kLastCategory)
    shown.id = L"category-" + std::to_wstring(shown.category);
  std::shared_ptr<IToaster> toaster = ToasterManager::DoToasterMessage(shown);
  if (auto* popup = dynamic_cast<PxHtm_Popup*>(toaster.get())) {
    popup->SetFirstOption((shown.flags & PxPopupMessageParams::kFirstOptionFlag) != 0);
    popup->SetSecondOption((shown.flags & PxPopupMessageParams::kSecondOptionFlag) != 0);
  }
  return toaster;
}
