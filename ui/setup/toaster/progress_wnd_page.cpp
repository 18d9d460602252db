// The progress window's page: the texts it is given before and after loading, the body marks its sheet keys
// on, its first size and place, and the copy of the stored progress into it.
#include <locale>
#include <string>

#include "engine/gui/gui_globals.h"
#include "engine/progress/progress_callback.h"
#include "framework/strings/conversions.h"
#include "framework/strings/wide_format.h"
#include "offers/local_storage.h"
#include "platform/htmlayout.h"
#include "platform/windows.h"
#include "products/identity/brands.h"
#include "products/identity/edition_names.h"
#include "products/identity/this_product.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/dialogs/setup_dialog_window.h"
#include "ui/setup/toaster/progress_wnd.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

constexpr UINT kTitleText = 1805;
constexpr UINT kKeepOnText = 1806;
constexpr UINT kHideText = 1807;
constexpr UINT kPromotionText = 1809;
constexpr UINT kContinueText = 1810;
constexpr UINT kSisterTitleText = 2606;
constexpr UINT kSisterPromotionText = 2611;
constexpr UINT kCancelText = 10118;
constexpr std::int32_t kHideKind = 2;
constexpr UINT kInstallVariantHidden = 3;
constexpr std::int32_t kStartHidden = 2;

bool IsSisterEdition(std::int32_t edition) { return edition == 21 || edition == 22; }

std::wstring Localized(UINT id) {
  std::wstring text;
  SetupApp::LoadLocalizedString(id, text, 0, true);
  return text;
}

// Upper case by the process's global locale, character by character.
std::wstring UpperByGlobalLocale(std::wstring text) {
  const std::locale global;
  std::use_facet<std::ctype<wchar_t>>(global).toupper(text.data(), text.data() + text.size());
  return text;
}

// A setup string with its "%s" filled printf-style.
std::wstring FormatLocalized(UINT id, const std::wstring& argument) {
  std::string formatted;
  const std::string argument_utf8 = plx::strings::to_narrow_utf8(argument);
  plx::strings::Format(formatted, plx::strings::to_narrow_utf8(Localized(id)).c_str(), argument_utf8.c_str());
  return plx::strings::to_wide_utf8(formatted);
}

void SetText(HELEMENT element, const std::wstring& text) {
  if (element) HTMLayoutSetElementInnerText16(element, text.c_str(), static_cast<UINT>(text.size()));
}

void SetHidden(HELEMENT element, bool hidden) {
  if (element) HTMLayoutSetAttributeByName(element, "hidden", hidden ? L"" : nullptr);
}

void Update(HELEMENT element) {
  if (element) HTMLayoutUpdateElement(element, TRUE);
}

}  // namespace

LRESULT ProgressWnd::OnDocumentLoaded(UINT root_uid) {
  if (HELEMENT cancel = GetElementById("cancel")) SetText(cancel, UpperByGlobalLocale(Localized(kCancelText)));
  if (HELEMENT next = GetElementById("continue"))
    HTMLayoutSetAttributeByName(next, "IDS", std::to_wstring(kContinueText).c_str());
  return PxHtm_Dialog::OnDocumentLoaded(root_uid);
}

LRESULT ProgressWnd::OnDocumentComplete(UINT root_uid) {
  const LRESULT result = PxHtm_Dialog::OnDocumentComplete(root_uid);
  LocalStorage* storage = plx::mervik::SharedSetupData();
  const std::int32_t edition = storage ? storage->edition : 0;
  if (HELEMENT body = GetElementById("body")) {
    HTMLayoutSetAttributeByName(body, "brand",
                                plx::branding::BrandToString(plx::branding::GetThisProduct().brand).c_str());
    HTMLayoutSetAttributeByName(body, "edition", std::to_wstring(edition).c_str());
    HTMLayoutSetAttributeByName(body, "progress_type", WindowKind() == kNagKind ? L"nag" : L"toaster");
  }
  if (storage && storage->progress)
    main_percent_.store(static_cast<std::uint32_t>(storage->progress->GetPercent0()));
  SyncToPage();
  SetPageTexts();
  ApplyCancelAllowed(storage && storage->cancelable_install);
  SetTimer(kCopyTimer, kCopyPeriodMs);
  if (WindowKind() == kHideKind) SetText(GetElementById("close"), Localized(kHideText));
  ShowSetupDialogAtContentSize(*this);
  return result;
}

void ProgressWnd::SetPageTexts() {
  const LocalStorage* storage = plx::mervik::SharedSetupData();
  const std::int32_t edition = storage ? storage->edition : 0;
  const std::wstring product =
      plx::branding::GetProductDisplayName(edition, true, storage ? storage->language : std::uint16_t{1033});
  const bool sister = IsSisterEdition(edition);
  SetText(GetElementById("txt1"),
          sister ? Localized(kSisterTitleText) : FormatLocalized(kTitleText, L"\r\n" + product));
  HELEMENT promotion = GetElementById("txt2");
  SetText(promotion, Localized(sister ? kSisterPromotionText : kPromotionText));
  SetText(GetElementById("txt3"), Localized(kKeepOnText));
  SetText(GetElementById("title"), product);
  const bool promoted = sister || (storage && storage->cookie.find(L"ppi") != std::wstring::npos);
  SetHidden(promotion, !promoted);
}

void ProgressWnd::ApplyCancelAllowed(bool allowed) {
  cancel_allowed_.store(allowed);
  if (HELEMENT buttons = GetElementById("btns_div"))
    HTMLayoutSetStyleAttribute(buttons, "height", allowed ? L"80dip" : nullptr);
  ShowCancelButtons(allowed);
}

void ProgressWnd::ShowCancelButtons(bool possible) {
  for (const char* id : {"cancel", "continue"}) {
    HELEMENT button = GetElementById(id);
    SetHidden(button, !possible);
    Update(button);
  }
  HELEMENT keep_on = GetElementById("txt3");
  SetHidden(keep_on, possible);
  Update(keep_on);
}

void ProgressWnd::SyncToPage() {
  if (HELEMENT bar = GetElementById("progress")) {
    std::wstring description;
    std::uint32_t percent = 0;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      description = description_;
      percent = MainPercent();
    }
    HL_VALUE value{HL_T_INT, static_cast<INT>(percent), 0.0, nullptr};
    HTMLayoutControlSetValue(bar, &value);
    HTMLayoutSetAttributeByName(bar, "tooltip", description.c_str());
    Update(bar);
    HELEMENT shown = GetElementById("percent");
    SetText(shown, std::to_wstring(percent) + L"%");
    Update(shown);
  }
  if (!CancelAllowed() && quit_question_open_) CloseOpenMessageBox();
  ShowCancelButtons(CancellingPossible());
  LocalStorage* storage = plx::mervik::SharedSetupData();
  if (storage && storage->finishing_stage == static_cast<std::int32_t>(kInstallVariantHidden)) {
    storage->start_type = kStartHidden;
    CloseToaster();
  }
}

void ProgressWnd::OnCopyTimer() {
  if (first_focus_pending_.exchange(false))
    if (HELEMENT title = GetElementById("txt1")) HTMLayoutSetElementState(title, STATE_FOCUS, 0, TRUE);
  SyncToPage();
}
