// The uninstall survey page: its pages shown from the history, the clicks on its entries, the send buttons'
// state, the records of the answers and the post-survey request with its 3-second timer.
#include "ui/setup/pages/survey/px_behav_survey.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "base/log/front_end.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/setup_gui_notify.h"
#include "offers/local_storage.h"
#include "platform/htmlayout.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/ipm/ipm_url.h"
#include "ui/setup/pages/survey/survey_result.h"
#include "ui/setup/services/gui_services.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

using plx::survey::SurveyAnswer;
using plx::survey::SurveyAnswerKind;
using plx::survey::SurveyPage;

const plx::log::LogSite kSite("survey", "9D4E2A63", __LINE__);

constexpr UINT kSkipText = 2135;
constexpr UINT kBackText = 10000;
constexpr std::int32_t kActionPage = 4;
constexpr std::int32_t kProgressPage = 6;
constexpr char kPostSurveyRequest[] = "app.setup.RunPostSurvey";
constexpr wchar_t kProductUiClass[] = L"CefHeaderWindow";

std::string Id(const char* prefix, std::uint32_t page) { return prefix + std::to_string(page); }
std::string Id(const char* prefix, std::uint32_t page, std::size_t position) {
  return Id(prefix, page) + "_" + std::to_string(position);
}

std::wstring Localized(UINT id) {
  std::wstring text;
  SetupApp::LoadLocalizedString(id, text, 0, true);
  return text;
}

// "%u" (and "_%u") after `prefix` at the start of `id`.
bool ParseNumbers(const std::wstring& id, const wchar_t* prefix, unsigned* first, unsigned* second) {
  const std::wstring rest = id.substr(std::wstring(prefix).size());
  return second ? std::swscanf(rest.c_str(), L"%u_%u", first, second) == 2 : std::swscanf(rest.c_str(), L"%u", first) == 1;
}

std::wstring ValueText(HELEMENT element) {
  HL_VALUE value{};
  if (!element || HTMLayoutControlGetValue(element, &value) != HL_OK) return {};
  if (value.type == HL_T_STRING) return value.string_value ? value.string_value : L"";
  if (value.type == HL_T_BOOL || value.type == HL_T_INT) return std::to_wstring(value.int_value);
  return {};
}

void SetValueText(HELEMENT element, const std::wstring& text) {
  UINT type = CTL_NO;
  HTMLayoutControlGetType(element, &type);
  if (type == CTL_CHECKBOX) {
    const HL_VALUE value{HL_T_INT, text.empty() || text == L"0" ? 0 : 1, 0, nullptr};
    HTMLayoutControlSetValue(element, &value);
  } else {
    const HL_VALUE value{HL_T_STRING, 0, 0, text.c_str()};
    HTMLayoutControlSetValue(element, &value);
  }
  HTMLayoutUpdateElement(element, TRUE);
}

void SetDisabled(HELEMENT element, bool disabled) {
  if (!element) return;
  HTMLayoutSetAttributeByName(element, "disabled", disabled ? L"" : nullptr);
  HTMLayoutUpdateElement(element, TRUE);
}

// The post-survey request: the product's answer names what the page does; the timer stop and the page's end
// reach the GUI thread as broadcasts, in that order.
void RunPostSurvey(plx::mervik::ISetupGuiNotify* notify, const std::string& action, HWND window) {
  std::string result = plx::survey::kDefaultResultAction;
  if (notify) {
    Json::Value input(Json::objectValue);
    input["p_scr"] = action;
    Json::Value output;
    Json::Value error;
    const bool answered = notify->SgnErUiRequest(kPostSurveyRequest, input, output, error);
    result = plx::survey::SurveyResultAction(answered, output);
  }
  PostMessageW(window, plx::mervik::kSetupBroadcast, plx::survey::kStopTimerBroadcast, 0);
  if (const UINT code = plx::survey::SurveyResultBroadcast(result)) {
    PostMessageW(window, plx::mervik::kSetupBroadcast, code, 0);
  } else {
    plx::log::Info(kSite, "The product's answer '{}' keeps the waiting page", result);
  }
}

}  // namespace

PxBehav_Survey::PxBehav_Survey()
    : PxBehav_Setup("PxBehav_Survey", kSubscription),
      generator_(plx::survey::SeededGenerator()),
      session_id_(plx::survey::NewGuidText()) {
  const LocalStorage* storage = Storage();
  pages_ = plx::survey::BuildSurveyPages(storage ? storage->edition : -1, generator_);
}

PxBehav_Survey::~PxBehav_Survey() {
  WaitForPostSurvey();
  WaitForUploads();
}

void PxBehav_Survey::WaitForUploads() {
  for (const auto& upload : uploads_)
    if (upload) upload.wait();
}

void PxBehav_Survey::WaitForPostSurvey() {
  if (post_survey_) post_survey_.wait();
}

void PxBehav_Survey::attached(HELEMENT element) {
  PxBehav_Setup::attached(element);
  if (!element) return;
  BuildPages();
}

void PxBehav_Survey::detached(HELEMENT element) {
  KillSolutionTimer();
  SaveAnswers();
  PxBehav_Setup::detached(element);
}

void PxBehav_Survey::init() {
  PxBehav_Setup::init();
  SetElementIds("skip", kSkipText);
}

void PxBehav_Survey::BuildPages() {
  SetupApp* app = SetupApp::Current();
  const SetupWnd* window = app ? app->MainWindow() : nullptr;
  const std::int32_t previous = window ? window->PreviousPage() : 0;
  if (previous == kActionPage || previous == kProgressPage) {
    session_id_ = plx::survey::NewGuidText();
    history_ = {plx::survey::kFirstPage};
  }

  LocalStorage* storage = Storage();
  plx::survey::MarkupTexts texts;
  texts.load = [](std::uint32_t id) { return Localized(id); };
  if (storage)
    texts.product = plx::branding::GetProductDisplayName(storage->edition, true, storage->language);
  texts.back = Localized(kBackText);
  texts.debug = storage && storage->debug;
  if (HELEMENT block = FindElement("main_block")) {
    const std::string html = ToUtf8(plx::survey::BuildSurveyMarkup(pages_, texts));
    if (html.empty()) {
      HTMLayoutSetElementInnerText16(block, L"", 0);
    } else {
      HTMLayoutSetElementHtml(block, reinterpret_cast<const BYTE*>(html.data()), static_cast<DWORD>(html.size()),
                              HL_REPLACE_CONTENT);
    }
    HTMLayoutUpdateElement(block, TRUE);
  }
  for (const auto& [id, text] : saved_)
    if (HELEMENT element = FindElement(ToUtf8(id).c_str())) SetValueText(element, text);
  ShowPage(0, false);
  parts_ = plx::survey::FillSurveyParts(storage);
}

void PxBehav_Survey::ShowPage(std::uint32_t page, bool push) {
  for (const auto& [number, unused] : pages_) {
    if (HELEMENT block = FindElement(Id("block_", number).c_str())) {
      HTMLayoutSetStyleAttribute(block, "display", L"none");
      HTMLayoutUpdateElement(block, TRUE);
    }
  }
  if (push) history_.push_back(page);
  if (history_.empty()) return;
  const std::uint32_t top = history_.back();
  if (HELEMENT block = FindElement(Id("block_", top).c_str())) {
    HTMLayoutSetStyleAttribute(block, "display", L"block");
    HTMLayoutUpdateElement(block, TRUE);
  }
  if (const auto found = pages_.find(top); found != pages_.end() && found->second.update_send_button)
    UpdateSendButton(top);
}

void PxBehav_Survey::SaveAnswers() {
  for (const auto& [number, page] : pages_) {
    for (std::size_t i = 0; i < page.answers.size(); ++i) {
      std::string id;
      if (page.answers[i].kind == SurveyAnswerKind::TextArea) id = Id("page_answer_", number);
      else if (page.answers[i].kind == SurveyAnswerKind::Checkbox) id = Id("btn_checkbox_", number, i + 1);
      else continue;
      if (HELEMENT element = FindElement(id.c_str())) saved_[std::wstring(id.begin(), id.end())] = ValueText(element);
    }
  }
}

std::wstring PxBehav_Survey::TextAnswer(std::uint32_t page) const {
  return ValueText(FindElement(Id("page_answer_", page).c_str()));
}

std::int32_t PxBehav_Survey::CheckboxValue(std::uint32_t page, std::size_t position) const {
  const std::wstring text = ValueText(FindElement(Id("btn_checkbox_", page, position).c_str()));
  try {
    return text.empty() ? 0 : std::stoi(text);
  } catch (const std::exception&) {
    return 0;
  }
}

void PxBehav_Survey::UpdateSendButton(std::uint32_t page) {
  bool answered = false;
  for (std::size_t i = 1; !answered && FindElement(Id("btn_checkbox_", page, i).c_str()); ++i)
    answered = CheckboxValue(page, i) != 0;
  if (!answered) answered = !TextAnswer(page).empty();
  bool reader = false;
  if (const LocalStorage* storage = Storage(); storage && storage->notify) {
    std::int32_t code = 0;
    storage->notify->SgnIsScreenReaderActive(&code);
    reader = code > 1;
  }
  SetDisabled(FindElement(Id("btn_send_", page).c_str()), !(reader || answered));
}

BOOL PxBehav_Survey::handle_event(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) {
  if (params.code == EDIT_VALUE_CHANGED) ShowPage(0, false);
  if (params.code == SELECT_SELECTION_CHANGED) SaveAnswers();
  return PxBehav_Setup::handle_event(element, params);
}

bool PxBehav_Survey::OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) {
  unsigned page = 0;
  unsigned position = 0;
  if (id.starts_with(L"btn_active_")) {
    if (ParseNumbers(id, L"btn_active_", &page, &position)) click(page, position);
  } else if (id.starts_with(L"btn_checkbox_")) {
    ShowPage(0, false);
  } else if (id.starts_with(L"lang_sel")) {
    SaveAnswers();
  } else if (id.starts_with(L"btn_back_")) {
    if (history_.size() > 1) {
      history_.pop_back();
      ShowPage(0, false);
    }
  } else if (id == L"skip") {
    answer_ = plx::mervik::kGuiNext;
  } else if (id.starts_with(L"btn_send_")) {
    if (ParseNumbers(id, L"btn_send_", &page, nullptr)) click(page, std::nullopt);
  }
  return PxBehav_Setup::OnCommand(id, element, target);
}

void PxBehav_Survey::click(std::uint32_t page, std::optional<std::uint32_t> answer) {
  if (page == plx::survey::kWaitingPage) {
    if (HWND product = FindWindowW(kProductUiClass, nullptr)) SetForegroundWindow(product);
    return;
  }
  const auto found = pages_.find(page);
  if (found == pages_.end()) return;
  const SurveyPage& shown = found->second;
  if (answer && (*answer == 0 || *answer > shown.answers.size())) return;
  send_event(page, answer);

  std::string action;
  if (answer) {
    const SurveyAnswer& entry = shown.answers[*answer - 1];
    if (entry.next_page != 0) {
      ShowPage(entry.next_page, true);
      return;
    }
    action = entry.name;
  } else if (!shown.answers.empty()) {
    action = shown.answers.back().name;
    if (action == "issues_other" && TextAnswer(page).empty()) action = shown.answers.front().name;
  }
  if (action.empty() || (post_survey_ && !post_survey_.is_ready())) {
    answer_ = plx::mervik::kGuiNext;
    return;
  }
  ShowPage(plx::survey::kWaitingPage, true);
  SetDisabled(FindElement(Id("btn_send_", plx::survey::kWaitingPage).c_str()), true);
  StartPostSurvey(action);
  KillSolutionTimer();
  timer_ = StartGuiTimer(kSolutionPeriodMs, [this] { OnSolutionTimer(); });
}

void PxBehav_Survey::StartPostSurvey(const std::string& action) {
  LocalStorage* storage = Storage();
  plx::mervik::ISetupGuiNotify* notify = storage ? storage->notify : nullptr;
  const HWND window = SetupWindowHandle();
  post_survey_ = plx::tasklib::submit(plx::tasklib::GetTaskProcessor(), "PxBehav_Survey::PostSurvey",
                                      [notify, action, window] { RunPostSurvey(notify, action, window); });
}

void PxBehav_Survey::OnSolutionTimer() {
  SetDisabled(FindElement(Id("btn_send_", plx::survey::kWaitingPage).c_str()), false);
  if (HWND window = SetupWindowHandle(); window && !IsIconic(window)) ShowWindow(window, SW_MINIMIZE);
}

void PxBehav_Survey::KillSolutionTimer() {
  if (timer_ != 0) KillGuiTimer(timer_);
  timer_ = 0;
}

bool PxBehav_Survey::OnBroadcast(HWND, UINT code) {
  const char* target = nullptr;
  if (code == plx::survey::kStopTimerBroadcast) {
    KillSolutionTimer();
    return true;
  }
  if (code == plx::survey::kCloseSilentBroadcast) target = "cancel";
  if (code == plx::survey::kUninstallBroadcast) target = "skip";
  if (!target) return false;
  if (HELEMENT element = FindElement(target)) HTMLayoutPostEvent(element, BUTTON_CLICK, element, 0);
  return true;
}

void PxBehav_Survey::send_event(std::uint32_t page, std::optional<std::uint32_t> answer) {
  const auto found = pages_.find(page);
  if (found == pages_.end()) return;
  const SurveyPage& shown = found->second;
  Json::Value feedback(Json::objectValue);
  feedback["session_id"] = session_id_;
  feedback["step"] = static_cast<Json::UInt>(history_.size());
  feedback["step_name"] = shown.name;
  if (const LocalStorage* storage = Storage()) {
    if (std::wstring code; GetLocaleCode(storage->language, code)) feedback["lang"] = ToUtf8(code);
  }
  Json::Value section(Json::objectValue);
  Json::Value& choices = section["choices"] = Json::Value(Json::arrayValue);
  Json::Value& responses = section["responses"] = Json::Value(Json::arrayValue);
  for (std::size_t i = 0; i < shown.answers.size(); ++i) {
    const SurveyAnswer& entry = shown.answers[i];
    if (entry.kind != SurveyAnswerKind::Arrow && entry.kind != SurveyAnswerKind::Checkbox) continue;
    Json::Value choice(Json::objectValue);
    choice["position"] = static_cast<Json::UInt>(i + 1);
    choice["value"] = entry.value;
    choices.append(choice);
    if (!answer && entry.kind == SurveyAnswerKind::Checkbox && CheckboxValue(page, i + 1) != 0) responses.append(choice);
  }
  if (answer) {
    Json::Value response(Json::objectValue);
    response["position"] = *answer;
    response["value"] = shown.answers[*answer - 1].value;
    responses.append(response);
  }
  if (const std::wstring text = TextAnswer(page); !text.empty()) section["text_feedback"] = ToUtf8(text);
  feedback["sections"].append(section);

  const Json::Value record = plx::survey::MakeSurveyRecord(feedback, parts_);
  const LocalStorage* storage = Storage();
  const std::wstring url = storage ? storage->new_uninstall_survey_url : std::wstring();
  uploads_.push_back(plx::tasklib::submit(plx::tasklib::GetTaskProcessor(), "PxBehav_Survey::Upload",
                                          [url, record] { plx::survey::UploadSurveyRecord(url, record); }));
}
