// The frame's commands: the language dialog's entries, the EULA links, minimise, the quit question of cancel
// and close, back, next and help, and the hand-over of the page's answer to the engine thread.
#include <string>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/setup_gui_notify.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/ipm/ipm_url.h"
#include "ui/setup/pages/eula_hosts.h"
#include "ui/setup/pages/px_behav_setup.h"
#include "ui/setup/services/gui_services.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

constexpr UINT kQuestionCaption = 10012;                    // "Question"
constexpr UINT kQuestionStyle = MB_YESNO | MB_ICONWARNING;  // 0x34, the exclamation icon
constexpr UINT kShowSetupWindow = 13003;
constexpr std::int32_t kProgressToaster = 2;
// The messaging address of the help page.
constexpr int kHelpAction = 2;
constexpr int kHelpElement = 222;

struct QuitQuestion {
  UINT text;
  UINT second_line;  // 0: none
};

// The question by the operation kind (1 install, 2 update, 3 change, 4 repair, 5 uninstall).
QuitQuestion QuitQuestionFor(std::int32_t install_type) {
  switch (install_type) {
    case 1: return {10052, 10081};
    case 2: return {10014, 0};
    case 3:
    case 4: return {10051, 0};
    case 5: return {10015, 0};
    default: return {10013, 0};
  }
}

bool IsOneOf(std::int32_t edition, std::initializer_list<std::int32_t> editions) {
  for (const std::int32_t e : editions)
    if (e == edition) return true;
  return false;
}

SetupWnd* SetupWindow() {
  SetupApp* app = SetupApp::Current();
  return app ? app->MainWindow() : nullptr;
}

}  // namespace

bool PxBehav_Setup::OnCommand(const std::wstring& id, HELEMENT, HELEMENT) {
  if (id == L"lang_cancel" || id == L"lang_back_xal") {
    ReportGuiEvent(kGuiEventLanguageLeft);
    ReloadPage();
    return false;
  }
  if (id == L"dlg_lang_hyper" || id == L"dlg_lang_hyper_text" || id == L"dlg_lang_hyper_img") {
    OpenLanguageDialog();
    return false;
  }
  if (id.find(L"lang_sel_") != std::wstring::npos) {
    ChooseLanguage(id);
    return false;
  }
  if (id == L"dlg_eula_link" || id == L"eula_link") {
    OpenEula();
    return false;
  }
  if (id == L"minimize") {
    if (LocalStorage* storage = Storage()) storage->progress_type = kProgressToaster;
    OnBroadcast(SetupWindowHandle(), kShowSetupWindow);
    return true;
  }
  if (id == L"cancel" || id == L"close") {
    if (answer_ == plx::mervik::kGuiNoAnswer) AskQuit();
  } else if (id == L"back" || id == L"back_xal") {
    if (answer_ == plx::mervik::kGuiNoAnswer) answer_ = plx::mervik::kGuiBack;
  } else if (id == L"next") {
    if (answer_ == plx::mervik::kGuiNoAnswer) answer_ = plx::mervik::kGuiNext;
  } else if (id == L"help") {
    if (answer_ == plx::mervik::kGuiNoAnswer) OpenHelp();
  }
  Deliver();
  return false;
}

void PxBehav_Setup::AskQuit() {
  LocalStorage* storage = Storage();
  const std::int32_t page = CurrentPage();
  const bool without_question = page == plx::mervik::kPageCompatibility || page == plx::mervik::kPageAction ||
                                page == plx::mervik::kPageSurvey ||
                                (page == plx::mervik::kPageGroups && storage && storage->skip_quit_question_on_groups);
  if (without_question) {
    answer_ = plx::mervik::kGuiCancel;
    return;
  }
  const QuitQuestion question = QuitQuestionFor(storage ? storage->install_type : 0);
  if (plx::mervik::SetupGuiMessageBoxById(question.text, kQuestionCaption, kQuestionStyle, 0, question.second_line) ==
      plx::mervik::kGuiYes) {
    answer_ = plx::mervik::kGuiCancel;
    ReportGuiEvent(kGuiEventWindowClosed);
  }
}

void PxBehav_Setup::Deliver() {
  if (answer_ == plx::mervik::kGuiNoAnswer) return;
  SetupWnd* window = SetupWindow();
  if (!window) return;
  window->SetPageAnswer(answer_);
  LocalStorage* storage = Storage();
  if (window->ViewPage(window->CurrentPage()).wait_mode == plx::mervik::kWaitNever) {
    // The progress page: the engine does not wait for it, it sees the cancel at its next report.
    if (answer_ == plx::mervik::kGuiCancel && storage && storage->progress) storage->progress->RequestCancel();
    return;
  }
  // The frame takes no second click once answered.
  for (const char* area : {"caption", "dlg_content", "dlg_bottom"}) EnableElement(area, false);
  if (storage && storage->notify) storage->notify->SgnStoreOptions(storage);
  window->AnswerPage(answer_);
}

void PxBehav_Setup::ReloadPage() {
  if (HWND window = SetupWindowHandle())
    PostMessageW(window, plx::mervik::kSetupShowPage, static_cast<WPARAM>(CurrentPage()), 0);
}

void PxBehav_Setup::OpenHelp() {
  if (SetupApp* app = SetupApp::Current()) app->OpenUrl(BuildIpmUrl(kHelpAction, kHelpElement));
}

void PxBehav_Setup::OpenEula() {
  LocalStorage* storage = Storage();
  SetupApp* app = SetupApp::Current();
  if (!storage || !app) return;
  const std::int32_t edition = storage->edition;
  using namespace plx::setup_pages;
  if (IsOneOf(edition, {1, 2, 3, 12, 14, 18, 19, 20, 21, 22}))
    app->OpenLocalizedUrl(std::wstring(L"https://") + kDoradEulaHost + L"/%s/eula#pc", true);
  else if (IsOneOf(edition, {15, 16, 17}))
    app->OpenLocalizedUrl(std::wstring(L"https://") + kXalEulaHost + L"/%s/eula#pc", true);
  else if (IsOneOf(edition, {23, 24, 25, 33}))
    app->OpenUrl(std::wstring(L"https://") + kYeldaEulaHost + L"/en/license-agreement-terms-of-use");
  else if (IsOneOf(edition, {26, 27, 28, 29, 30, 31, 32}))
    app->OpenUrl(std::wstring(L"https://") + kTolvarRedirectHost + L"/932743328/?SSDCAT=175");
}
