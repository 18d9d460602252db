// The components page's binding: the snapshots and the folder field at attach, the list build, the install
// type applied at once, the page texts, the start timer that focuses the question, and the keys of the page.
#include "ui/setup/pages/groups/px_behav_groups.h"

#include "offers/local_storage.h"
#include "platform/gui/accessibility/win_events.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"
#include "products/identity/this_product.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/folders/install_folder.h"
#include "ui/setup/pages/folder_field.h"
#include "ui/setup/pages/groups/control_values.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr std::int32_t kChangeOperation = 3;
constexpr std::int32_t kInstallOperation = 1;
constexpr std::int32_t kFixedTypeEdition = 14;
constexpr std::uint32_t kNoVersion = 0xFFFFFFFF;

constexpr UINT kInstallText = 10003;
constexpr UINT kChangeText = 10029;
constexpr UINT kHeaderText = 1300;
constexpr UINT kPathText = 1301;
constexpr UINT kFolderNote = 1302;
constexpr UINT kBrowseText = 1400;  // "Change"
constexpr UINT kQuestionText = 1700;
constexpr UINT kMinimalText = 1701;
constexpr UINT kRecommendedText = 1702;
constexpr UINT kCustomText = 1703;

}  // namespace

PxBehav_Groups::PxBehav_Groups() : PxBehav_Setup("PxBehav_Groups", kSubscription) {}

PxBehav_Groups::~PxBehav_Groups() = default;

void PxBehav_Groups::attached(HELEMENT element) {
  if (!element) return;
  PxBehav_Setup::attached(element);
  LocalStorage* storage = Storage();
  if (!storage) return;

  recommended_ = storage->initial_selected_groups;
  if (custom_.empty()) custom_ = storage->initial_selected_groups;
  sub_features_.clear();

  const std::wstring folder = storage->GetProgramFolder();
  plx::setup_groups::SetValueText(FindElement("dest_path"), folder);
  SetElementInvalid("dest_path", folder.empty() || !IsValidInstallFolder(folder, nullptr, nullptr, nullptr, nullptr));

  if (storage->installed_version != kNoVersion)
    for (const char* id : {"txt_path_pre", "dest_path", "choose_path"}) EnableElement(id, false);
  ShowElement("block_select_path_placeholder", storage->install_type == kChangeOperation);

  BuildComponentList();

  const bool selectable = storage->edition != kFixedTypeEdition;
  EnableElement("combo_type", selectable);
  EnableElement("block_select_components", selectable);

  // The stored type is applied at once, through the same event a choice in the selector raises.
  if (HELEMENT combo = FindElement("combo_type")) {
    plx::setup_groups::SetValueText(combo, install_type_);
    BOOL handled = FALSE;
    HTMLayoutSendEvent(combo, SELECT_SELECTION_CHANGED, combo, 0, &handled);
  }
  if (storage->skip_quit_question_on_groups) ShowElement("sel_type_div", false);
  if (HELEMENT body = FindElement("body")) HTMLayoutSetTimerEx(body, kStartTimerMs, kStartTimer);
}

void PxBehav_Groups::init() {
  PxBehav_Setup::init();
  LocalStorage* storage = Storage();
  if (!storage) return;
  SetElementUpperText("next", storage->install_type == kChangeOperation ? kChangeText : kInstallText);
  SetElementIds("txt_path_pre", kPathText);

  SetBrowseButton("choose_path", kBrowseText);
  SetElementIds("txt4", kFolderNote);
  SetElementIds("txt_components_pre", kQuestionText);
  SetElementIds("opt_minimal", kMinimalText);
  SetElementIds("opt_recommended", kRecommendedText);
  SetElementIds("opt_custom", kCustomText);

  ShowElement("dlg_bottom", true);
  ShowElement("next", true);
  ShowBackButtons();

  if (storage->install_type == kInstallOperation) {
    SetElementIds("dlg_header_title", kHeaderText);
  } else {
    plx::setup_groups::SetValueText(FindElement("dlg_header_title"),
                                    plx::branding::GetProductDisplayName(storage->edition, true, storage->language));
  }
}

BOOL PxBehav_Groups::handle_timer(HELEMENT, HL_TIMER_PARAMS& params) {
  if (params.id != kStartTimer) return FALSE;
  LocalStorage* storage = Storage();
  const bool skip = storage && storage->skip_quit_question_on_groups;
  if (HELEMENT focus = FindElement(skip ? "dlg_header_title" : "txt_components_pre"))
    HTMLayoutSetElementState(focus, STATE_FOCUS, 0, TRUE);
  if (HWND window = SetupWindowHandle()) {
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(window, &root);
    NotifyWinEvent(EVENT_OBJECT_FOCUS, window, static_cast<LONG>(plx::ui::window::UidOf(root)), CHILDID_SELF);
  }
  return FALSE;
}

BOOL PxBehav_Groups::handle_key(HELEMENT element, HL_KEY_PARAMS& params) {
  const std::wstring id = plx::ui::window::AttributeText(params.target, "id");
  if (!id.empty()) {
    // The field is checked again while the user types: after the field took a key.
    if (FieldHasTakenKey(params) && id == L"dest_path") {
      const std::wstring folder = plx::setup_groups::ValueText(params.target);
      SetElementInvalid("dest_path", !IsValidInstallFolder(folder, nullptr, nullptr, nullptr, nullptr));
    }
  }
  ClickNextOnEnter(params);
  return PxBehav_Setup::handle_key(element, params);
}
