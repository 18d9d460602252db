// The uninstall progress page: the listener's store, the 150 ms copy through the value holders, the outcome
// section with its buttons, the search-provider hint and the remote survey.
#include "ui/setup/pages/uninstall_progress/px_behav_uninstall_progress.h"

#include <optional>

#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/setup_gui_notify.h"
#include "engine/progress/progress_callback.h"
#include "offers/ga_installation.h"
#include "offers/local_storage.h"
#include "platform/htmlayout.h"
#include "platform/shell/taskbar_list.h"
#include "platform/windows.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/ipm/ipm_url.h"
#include "ui/setup/pages/outro/outcome_choice.h"
#include "ui/setup/pages/progress/progress_elements.h"
#include "ui/setup/services/gui_services.h"

namespace {

constexpr UINT kCaptionText = 1804;         // "Uninstalling the product"
constexpr UINT kSearchInfoText = 1514;      // "You're still using Dorad Search. ..."
constexpr UINT kSuccessCaptionText = 1509;  // "The product was successfully uninstalled."
constexpr UINT kOutcomeText = 1510;         // "Some files may stay in their current locations until the next reboot."
constexpr UINT kFailureFormat = 1512;       // "%s occurred during uninstallation"
constexpr UINT kFailureWord = 1513;         // "Error"
constexpr UINT kSurveyThanksText = 1511;    // "Thank you for your answers"
constexpr UINT kRestartNowText = 1500;
constexpr UINT kRestartLaterText = 1501;
constexpr UINT kDoneText = 10001;
constexpr UINT kViewLogText = 10010;

constexpr int kSurveyAction = 1;
constexpr int kSurveyElement = 262;
constexpr int kSearchHelpAction = 2;
constexpr int kSearchHelpElement = 314;
// The restart states after which the outcome offers the restart.
constexpr std::int32_t kRestartNeeded = 2;
constexpr std::int32_t kRestartRequired = 3;

constexpr const char* kSearchInfoIds[] = {"up_search_info_1", "up_search_info_2", "up_search_info_3"};

bool IsEdition21Or22(const LocalStorage* storage) {
  return storage && (storage->edition == 21 || storage->edition == 22);
}

// No engine, or an engine that sees no screen reader.
bool NoScreenReader(LocalStorage* storage) {
  return !storage || !storage->notify || !storage->notify->SgnIsScreenReaderActive(nullptr);
}

}  // namespace

PxBehav_UninstallProgress::PxBehav_UninstallProgress()
    : PxBehav_Setup("PxBehav_UninstallProgress", kSubscription) {}

PxBehav_UninstallProgress::~PxBehav_UninstallProgress() {
  if (LocalStorage* storage = Storage(); storage && storage->progress) storage->progress->RemoveListener(this);
}

void PxBehav_UninstallProgress::attached(HELEMENT element) {
  PxBehav_Setup::attached(element);
  if (!element) return;
  copy_timer_ = StartGuiTimer(kCopyPeriodMs, [this] { SyncToPage(); });
  LocalStorage* storage = Storage();
  if (storage && storage->progress) storage->progress->AddListener(this);
  setup_progress::SetTaskbarState(TBPF_NORMAL);
  if (HELEMENT frame = FindElement("dlg_frame")) {
    HTMLayoutSetStyleAttribute(frame, "margin", L"0");
    HTMLayoutUpdateElement(frame, TRUE);
  }
  RequestSurvey();
  const bool hint = SearchHintWanted();
  for (const char* id : kSearchInfoIds) ShowElement(id, hint);
  ShowElement("up_progress_desc", false);
}

void PxBehav_UninstallProgress::detached(HELEMENT element) {
  KillGuiTimer(copy_timer_);
  copy_timer_ = 0;
  if (LocalStorage* storage = Storage(); storage && storage->progress) storage->progress->RemoveListener(this);
  setup_progress::SetTaskbarState(TBPF_NOPROGRESS);
  PxBehav_Setup::detached(element);
}

void PxBehav_UninstallProgress::RequestSurvey() {
  LocalStorage* storage = Storage();
  if (!NoScreenReader(storage)) return;
  HELEMENT frame = FindElement("remote_survey_frame");
  if (!frame || GetSystemMetrics(SM_CLEANBOOT) != 0 || !storage || !storage->IsConsumerEdition()) return;
  survey_url_ = BuildIpmUrl(kSurveyAction, kSurveyElement);
  HTMLayoutRequestElementData(frame, survey_url_.c_str(), HLRT_DATA_HTML, nullptr);
}

bool PxBehav_UninstallProgress::SearchHintWanted() {
  const LocalStorage* storage = Storage();
  if (!storage || !storage->show_search_info) return false;
  std::wstring state;
  return ReadBrowserStateText(state) && NamesBrandSearchProvider(state);
}

void PxBehav_UninstallProgress::init() {
  PxBehav_Setup::init();
  SetElementIds("up_progress_caption", kCaptionText);
  for (const char* id : kSearchInfoIds) SetElementIds(id, kSearchInfoText);
  SetElementIds("up_outro_succ_caption", kSuccessCaptionText);
  SetElementIds("up_outro_succ_desc", kOutcomeText);
  SetFailureCaption();
  SetElementIds("up_outro_fail_desc", kOutcomeText);
  SetElementIds("view_log", kViewLogText);
  SetElementIds("survey_response", kSurveyThanksText);
  SetElementIds("restart_now", kRestartNowText);
  SetElementIds("restart_later", kRestartLaterText);
  SetElementIds("done", kDoneText);
  InitValueUpdaters();
}

void PxBehav_UninstallProgress::SetFailureCaption() {
  HELEMENT caption = FindElement("up_outro_fail_caption");
  std::wstring format;
  std::wstring word;
  if (!caption || !SetupApp::LoadLocalizedString(kFailureFormat, format, 0, true) ||
      !SetupApp::LoadLocalizedString(kFailureWord, word, 0, true))
    return;  // the page's own caption stays
  if (const auto at = format.find(L"%s"); at != std::wstring::npos)
    format.replace(at, 2, L"<span style=\"color : red;\">" + word + L"</span>");
  const std::string html = ToUtf8(format);
  if (html.empty()) {
    HTMLayoutSetElementInnerText16(caption, L"", 0);
  } else {
    HTMLayoutSetElementHtml(caption, reinterpret_cast<const BYTE*>(html.data()), static_cast<DWORD>(html.size()),
                            HL_REPLACE_CONTENT);
  }
  HTMLayoutUpdateElement(caption, TRUE);
}

void PxBehav_UninstallProgress::InitValueUpdaters() {
  description_ = ValueUpdater<std::wstring>(L"", [this](const std::wstring& text) {
    setup_progress::SetTextValue(FindElement("up_progress_desc"), text);
    if (HELEMENT bar = FindElement("progress")) {
      HTMLayoutSetAttributeByName(bar, "tooltip", text.c_str());
      HTMLayoutUpdateElement(bar, TRUE);
    }
  });
  bar_visible_ = ValueUpdater<bool>(false, [this](const bool& visible) { ShowElement("progress", visible); });
  cancel_allowed_ = ValueUpdater<bool>(true, [this](const bool& allowed) {
    if (IsEdition21Or22(Storage())) {
      ShowElement("cancel", allowed);
    } else {
      EnableElement("cancel", allowed);
    }
    ShowElement("close", allowed);
  });
  percent_ = ValueUpdater<std::uint32_t>(0, [this](const std::uint32_t& percent) {
    setup_progress::ShowPercent(FindElement("progress"), FindElement("percent"), percent);
  });
  finished_ = ValueUpdater<bool>(false, [this](const bool& finished) {
    if (!finished) return;
    outro_shown_ = 1;
    ShowOutro();
  });
}

void PxBehav_UninstallProgress::SyncToPage() {
  Incoming copy;
  {
    std::lock_guard<std::mutex> guard(lock_);
    copy = incoming_;
  }
  description_.Set(copy.description);
  percent_.Set(copy.main_percent);
  bar_visible_.Set(copy.bar_visible != 0);
  cancel_allowed_.Set(copy.cancel_allowed != 0);
  finished_.Set(copy.finished != 0);
}

void PxBehav_UninstallProgress::ShowOutro() {
  LocalStorage* storage = Storage();
  ShowElement("progress_section", false);
  ShowElement("outro_section", true);
  const bool failed = storage && storage->result_failed;
  ShowElement("success_section", !failed);
  ShowElement("failed_section", failed);
  const bool restart = storage && (storage->result_kind == kRestartNeeded || storage->result_kind == kRestartRequired);
  ShowElement("restart_div", restart);
  ShowElement("no_restart_div", !restart);
  ShowElement("view_log", failed && NoScreenReader(storage));
  {
    // The engine reported its end and writes no more; the next copy enables "cancel" and shows "close".
    std::lock_guard<std::mutex> guard(lock_);
    incoming_.cancel_allowed = 1;
  }
  // Screen readers announce the outcome.
  if (HELEMENT caption = FindElement(failed ? "up_outro_fail_caption" : "up_outro_succ_caption"))
    HTMLayoutSetElementState(caption, STATE_FOCUS, 0, TRUE);
  // The outcome counts as the result screen.
  if (storage && storage->GetEventManager()) {
    if (const auto hit = plx::mervik::CreateGaInstallationHit(plx::mervik::kGaPageResult, *storage))
      storage->SendEvent(hit);
    if (const auto event = plx::mervik::CreateGaInstallationEvent(plx::mervik::kGaPageResult, *storage))
      storage->SendEvent(event);
  }
}

bool PxBehav_UninstallProgress::OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) {
  // While the progress runs "cancel" and "close" take the frame's way: the quit question.
  if (outro_shown_) {
    if (const std::optional<OutcomeChoice> choice = OutcomeChoiceOf(id)) {
      if (LocalStorage* storage = Storage()) storage->restart_now = choice->restart_now;
      answer_ = choice->answer;
      return PxBehav_Setup::OnCommand(id, element, target);
    }
  }
  if (id == L"view_log") {
    plx::mervik::SetupGuiShowLogViewer();
    return false;
  }
  if (id == L"search_info") {
    if (SetupApp* app = SetupApp::Current()) app->OpenUrl(BuildIpmUrl(kSearchHelpAction, kSearchHelpElement));
    return false;
  }
  return PxBehav_Setup::OnCommand(id, element, target);
}

void PxBehav_UninstallProgress::OnDataArrived(HL_DATA_LOADED* record) {
  if (!record || (record->status != 200 && record->status != 0) || !record->data || record->size == 0 || !record->uri)
    return;
  if (!survey_url_.empty() && survey_url_ == record->uri) ShowElement("survey_section", true);
}

void PxBehav_UninstallProgress::SetTitle(plx::mervik::ProgressCallback*, const wchar_t* text) {
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.title = text ? text : L"";
}

void PxBehav_UninstallProgress::SetDescription(plx::mervik::ProgressCallback*, const wchar_t* text) {
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.description = text ? text : L"";
}

void PxBehav_UninstallProgress::SetProgress(plx::mervik::ProgressCallback*, std::int32_t, std::int32_t percent0) {
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.main_percent = static_cast<std::uint32_t>(percent0);
}

void PxBehav_UninstallProgress::ShowProgress(plx::mervik::ProgressCallback*, bool show) {
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.bar_visible = show ? 1 : 0;
}

void PxBehav_UninstallProgress::SetIndeterminate(plx::mervik::ProgressCallback*, bool, std::int32_t) {}

void PxBehav_UninstallProgress::EnableCancel(plx::mervik::ProgressCallback*, bool enable) {
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.cancel_allowed = enable ? 1 : 0;
}

void PxBehav_UninstallProgress::Notify(std::int32_t) {
  std::lock_guard<std::mutex> guard(lock_);
  incoming_.finished = 1;
}
