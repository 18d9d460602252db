// The setup application's language: a change the engine side or a page made in the setup data is applied to
// the running GUI, and strings are loaded in the setup's language.
#include <memory>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_bridge.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "services/compat/comp_checker.h"
#include "ui/resources_urls/data_loader.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

// The page notification that makes the dialog load its page again.
constexpr WPARAM kReloadPageNotification = 14;

// The checks of the intro and compatibility pages, again in the new language: each type while the ones before
// found nothing.
void RunCompatibilityChecksAgain(CompChecker& checker) {
  for (const std::int32_t type : {CompChecker::kIntro, CompChecker::kInstall, CompChecker::kPreIntro}) {
    checker.Start(type);
    checker.Wait();
    if (!checker.GetIssues().empty()) return;
  }
}

}  // namespace

bool SetupApp::SyncLanguage() {
  LocalStorage* storage = plx::mervik::SharedSetupData();
  if (!storage || storage->language == UiLanguageId) return true;
  if (const std::shared_ptr<CompChecker> checker = storage->compatibility_checker; checker && main_window_) {
    const std::int32_t page = main_window_->CurrentPage();
    if (page == plx::mervik::kPageIntro || page == plx::mervik::kPageCompatibility)
      RunCompatibilityChecksAgain(*checker);
  }
  UiLanguageId = storage->language;
  if (main_window_ && main_window_->m_hWnd) {
    ApplyMasterStyleSheet();
    SendMessageW(main_window_->m_hWnd, WM_APP, kReloadPageNotification, 0);
  }
  return true;
}

bool SetupApp::LoadLocalizedString(UINT id, std::wstring& text, UINT language, bool fall_back) {
  return plx::mervik::LoadLocalizedString(id, text, static_cast<std::uint16_t>(language & 0xFFFF), fall_back);
}
