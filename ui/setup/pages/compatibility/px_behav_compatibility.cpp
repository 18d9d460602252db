// The compatibility page: the issues taken from the checker at attach, their texts, status and buttons, the
// list of several errors from the list's row template, and the remote page of an issue about another product
// with its four-second fall-back to the local texts.
#include "ui/setup/pages/compatibility/px_behav_compatibility.h"

#include <algorithm>
#include <memory>

#include "engine/gui/setup_gui_notify.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "ui/setup/folders/install_folder.h"
#include "ui/setup/ipm/ipm_url.h"
#include "ui/setup/pages/groups/control_values.h"
#include "ui/setup/services/gui_services.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr UINT kTitleText = 1200;
constexpr UINT kErrorHeader = 1201;
constexpr UINT kFixHeader = 1202;
constexpr UINT kNoticeHeader = 1203;
constexpr UINT kOrText = 1204;
constexpr UINT kEmptyBinText = 1205;
constexpr UINT kChangePathText = 1206;
constexpr UINT kFolderNote = 1302;
constexpr UINT kBrowseText = 1400;
constexpr UINT kRetryText = 10007;
constexpr UINT kContinueText = 10009;

constexpr std::int32_t kNotice = 1, kToFix = 2, kBlocking = 3;
constexpr std::int32_t kDiskSpaceKind = 2, kCaseSensitiveKind = 7;
constexpr std::uint32_t kNoVersion = 0xFFFFFFFF;

bool IsOneEdition(std::int32_t edition) { return edition == 21 || edition == 22; }
bool IsRemoteKind(std::int32_t kind) { return kind >= 9 && kind <= 31; }
bool IsFolderKind(std::int32_t kind) { return kind == kDiskSpaceKind || kind == kCaseSensitiveKind; }

void SetHtml(HELEMENT element, const std::wstring& html) {
  if (!element) return;
  const std::string bytes = ToUtf8(html);
  HTMLayoutSetElementHtml(element, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                          HL_REPLACE_CONTENT);
  HTMLayoutUpdateElement(element, TRUE);
}

void SetAttribute(HELEMENT element, const char* name, LPCWSTR value) {
  if (!element) return;
  HTMLayoutSetAttributeByName(element, name, value);
  HTMLayoutUpdateElement(element, FALSE);
}

HELEMENT NthChild(HELEMENT element, UINT n) {
  HELEMENT child = nullptr;
  if (!element || HTMLayoutGetNthChild(element, n, &child) != HL_OK) return nullptr;
  return child;
}

}  // namespace

PxBehav_Compatibility::PxBehav_Compatibility() : PxBehav_Setup("PxBehav_Compatibility", kSubscription) {}

PxBehav_Compatibility::~PxBehav_Compatibility() { StopRemoteTimer(); }

void PxBehav_Compatibility::attached(HELEMENT element) {
  if (!element) return;
  PxBehav_Setup::attached(element);
  LocalStorage* storage = Storage();
  const std::shared_ptr<CompChecker> checker = storage ? storage->compatibility_checker : nullptr;
  SetIssues(checker ? checker->GetIssues() : std::vector<CompIssue>{});
  Reload();
  if (checker && checker->GetCheckType() == CompChecker::kPreIntro)
    ShowElement(IsOneEdition(storage->edition) ? "combo_lang" : "dlg_lang_hyper",
                storage->supported_languages.size() != 1);
}

void PxBehav_Compatibility::detached(HELEMENT element) {
  StopRemoteTimer();
  PxBehav_Setup::detached(element);
}

void PxBehav_Compatibility::init() {
  PxBehav_Setup::init();
  LocalStorage* storage = Storage();
  if (!storage) return;
  SetElementIds("page_title", kTitleText);
  SetElementIds("text_header", kErrorHeader);
  SetElementIds("txt_path_pre", kChangePathText);
  SetElementIds("txt_post", kFolderNote);
  SetElementIds("txt_or", kOrText);
  SetElementIds("txt_empty_recycle_bin", kEmptyBinText);

  SetBrowseButton("choose_path", kBrowseText);
  ShowElement("dlg_bottom", true);
  ShowBackButtons();
  // Only a fresh installation may choose its folder.
  const bool fresh = storage->installed_version == kNoVersion;
  EnableElement("choose_path", fresh);
  EnableElement("dest_path", fresh);
}

bool PxBehav_Compatibility::SetIssues(std::vector<CompIssue> issues) {
  if (issues.empty()) {
    issue_shown_ = false;
    return true;
  }
  std::stable_sort(issues.begin(), issues.end(),
                   [](const CompIssue& a, const CompIssue& b) { return a.severity < b.severity; });
  current_ = issues.back();
  issue_shown_ = true;
  if (current_.severity < kToFix) {
    pending_.clear();
    std::copy_if(issues.begin(), issues.end(), std::back_inserter(pending_),
                 [](const CompIssue& issue) { return issue.severity == kNotice; });
    if (pending_.empty()) return true;
    // The walk goes from the list's end: the last notice first.
    current_ = pending_.back();
    ShowIssue();
    return false;
  }
  std::vector<CompIssue> errors;
  std::copy_if(issues.begin(), issues.end(), std::back_inserter(errors),
               [](const CompIssue& issue) { return issue.severity == kBlocking; });
  if (current_.severity == kBlocking && errors.size() > 1) ShowIssueList(errors);
  else ShowIssue();
  return false;
}

void PxBehav_Compatibility::ShowStatus(std::int32_t level) {
  if (level == kNotice) {
    SetElementResourceText("text_header", kNoticeHeader);
    SetAttribute(FindElement("status_img"), "level", L"blue");
    ShowElement("cancel", false);
    ShowElement("next", true);
    SetElementResourceText("next", kContinueText);
  } else if (level == kBlocking) {
    SetElementResourceText("text_header", kErrorHeader);
    SetAttribute(FindElement("status_img"), "level", L"red");
    ShowElement("next", false);
  } else {
    SetElementResourceText("text_header", kFixHeader);
    SetAttribute(FindElement("status_img"), "level", L"yellow");
    ShowElement("cancel", false);
    ShowElement("next", true);
    SetElementResourceText("next", level == kToFix ? kRetryText : kContinueText);
  }
}

void PxBehav_Compatibility::ShowIssue() {
  ShowStatus(current_.severity);
  SetHtml(FindElement("description"), current_.title);
  ShowElement("additionaldescription", !current_.details.empty());
  if (!current_.details.empty()) SetHtml(FindElement("additionaldescription"), current_.details);
  SetHtml(FindElement("hint"), current_.hint);
  ShowElement("hint", !current_.hint.empty());
  ShowElement("issue_detail", true);
  ShowElement("text_header", false);

  if (!IsFolderKind(current_.id)) {
    ShowElement("issue_action_disk_space", false);
    return;
  }
  LocalStorage* storage = Storage();
  const std::wstring folder = storage ? storage->GetProgramFolder() : std::wstring();
  plx::setup_groups::SetValueText(FindElement("dest_path"), folder);
  SetElementInvalid("dest_path", folder.empty() || !IsValidInstallFolder(folder, nullptr, nullptr, nullptr, nullptr));
  ShowElement("issue_action_disk_space", true);
  ShowElement("empty_bin", current_.id == kDiskSpaceKind);
  if (storage && IsOneEdition(storage->edition)) {
    ShowElement("block_select_path", false);
    ShowElement("txt_or", false);
  }
}

void PxBehav_Compatibility::ShowIssueList(const std::vector<CompIssue>& errors) {
  ShowStatus(errors.back().severity);
  ShowElement("issue_detail", false);
  HELEMENT list = FindElement("issue_list");
  HELEMENT row_template = NthChild(list, 0);
  if (!row_template) return;
  UINT count = 0;
  HTMLayoutGetChildrenCount(list, &count);
  for (UINT n = count; n-- > 1;)
    if (HELEMENT old = NthChild(list, n)) HTMLayoutDeleteElement(old);
  for (const CompIssue& issue : errors) {
    HELEMENT row = nullptr;
    if (HTMLayoutCloneElement(row_template, &row) != HL_OK || !row) continue;
    HTMLayoutSetAttributeByName(row, "hidden", nullptr);
    HTMLayoutSetAttributeByName(row, "template", nullptr);
    HTMLayoutGetChildrenCount(list, &count);
    HTMLayoutInsertElement(row, list, count);
    SetHtml(NthChild(row, 0), issue.title);
    if (HELEMENT details = NthChild(row, 1); details && !issue.details.empty()) {
      SetHtml(details, issue.details);
      HTMLayoutSetAttributeByName(details, "hidden", nullptr);
    }
    if (HELEMENT hint = NthChild(row, 2)) SetHtml(hint, issue.hint);
    HTMLayout_UnuseElement(row);
  }
  HTMLayoutUpdateElement(list, TRUE);
}

void PxBehav_Compatibility::Reload() {
  ShowElement("txt_path_pre", current_.id != kCaseSensitiveKind);
  if (!IsRemoteKind(current_.id)) return;
  LocalStorage* storage = Storage();
  // The product-line statistics go out with the remote page; the page does not read the answer.
  if (storage && storage->notify) storage->notify->SgnCollectZ4Stats(storage);
  remote_pending_ = true;
  remote_fallback_ = false;
  ShowElement("remote", false);
  ShowElement("issue_detail", false);
  ShowElement("unlimited_progress", true);
  const std::wstring url = BuildIpmUrl(kRemoteAction, kRemoteElement) + current_.params;
  if (HELEMENT frame = FindElement("remote")) HTMLayoutRequestElementData(frame, url.c_str(), HLRT_DATA_HTML, nullptr);
  StopRemoteTimer();
  remote_timer_ = StartGuiTimer(kRemoteTimerMs, [this] { OnRemoteTimer(); });
}

void PxBehav_Compatibility::StopRemoteTimer() {
  if (remote_timer_) KillGuiTimer(remote_timer_);
  remote_timer_ = 0;
}

void PxBehav_Compatibility::OnRemoteTimer() {
  StopRemoteTimer();
  if (!remote_pending_) return;
  remote_fallback_ = true;
  ShowElement("unlimited_progress", false);
  ShowElement("issue_detail", true);
  if (HELEMENT description = FindElement("description"))
    HTMLayoutSetElementState(description, STATE_FOCUS, 0, TRUE);
  NotifyWinEvent(EVENT_OBJECT_FOCUS, SetupWindowHandle(), OBJID_CLIENT, CHILDID_SELF);
}

void PxBehav_Compatibility::OnDocumentLoaded(UINT uid, HWND window) {
  HELEMENT frame = window ? FindElementById("remote", window) : nullptr;
  HELEMENT document = NthChild(frame, 0);
  if (!document || plx::ui::window::UidOf(document) != uid) return;
  HTMLayoutSetAttributeByName(document, "tabindex", L"-1");
  if (remote_fallback_) return;  // too late: the local texts stay
  remote_pending_ = false;
  StopRemoteTimer();
  ShowElement("unlimited_progress", false);
  ShowElement("remote", true);
  ShowElement("top_div", false);
}
