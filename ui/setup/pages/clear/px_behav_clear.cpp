// The removal tool page's binding, its edition list and its commands (see px_behav_clear.h).
#include "ui/setup/pages/clear/px_behav_clear.h"

#include <cwchar>

#include "offers/local_storage.h"
#include "products/identity/edition_names.h"
#include "ui/setup/pages/folder_field.h"
#include "ui/setup/pages/groups/control_values.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr UINT kHeadline = 1900;
constexpr UINT kProgramFolderText = 1901;
constexpr UINT kDataFolderText = 1902;
constexpr UINT kEditionText = 1903;
constexpr UINT kUninstallText = 1604;
constexpr UINT kBrowseText = 1400;  // "Change"

constexpr std::int32_t kEditionWithSuffix = 21;
constexpr std::int32_t kFirstFixedEdition = 4;  // 4 to 11 preselect the business edition 14
constexpr std::int32_t kLastFixedEdition = 11;
constexpr std::int32_t kBusinessEdition = 14;

// The sister brand's editions offer each other; the main brand's offer its current line-up.
const std::vector<std::int32_t> kSisterBrandEditions = {15, 16, 17};
const std::vector<std::int32_t> kMainBrandEditions = {1, 2, 3, 12, 14, 19, 20, 21, 22};

}  // namespace

PxBehav_Clear::PxBehav_Clear() : PxBehav_Setup("PxBehav_Clear", kSubscription) {}

PxBehav_Clear::~PxBehav_Clear() = default;

std::vector<std::int32_t> PxBehav_Clear::OfferedEditions(std::int32_t installed) {
  if (installed >= 15 && installed <= 17) return kSisterBrandEditions;
  if ((installed >= 1 && installed <= 12) || installed == 14 || (installed >= 18 && installed <= 22))
    return kMainBrandEditions;
  return {};
}

std::int32_t PxBehav_Clear::PreselectedEdition(std::int32_t installed) {
  return installed >= kFirstFixedEdition && installed <= kLastFixedEdition ? kBusinessEdition : installed;
}

void PxBehav_Clear::attached(HELEMENT element) {
  if (!element) return;
  PxBehav_Setup::attached(element);
  LocalStorage* storage = Storage();
  if (!storage) return;
  plx::setup_groups::SetValueText(FindElement("program_dir"), storage->GetProgramFolder());
  plx::setup_groups::SetValueText(FindElement("data_dir"), storage->GetDataFolder());
  FillEditions(storage->edition, storage->language);
  ShowLanguageSelectorByLanguages();
}

void PxBehav_Clear::FillEditions(std::int32_t installed, std::uint16_t language) {
  HELEMENT combo = FindElement("combo_edition");
  if (!combo) return;
  HELEMENT options_parent = combo;
  if (HELEMENT popup = plx::ui::window::FirstSelected(combo, L"popup")) options_parent = popup;
  for (const std::int32_t code : OfferedEditions(installed)) {
    std::wstring name = plx::branding::GetProductDisplayName(code, true, language);
    if (code == kEditionWithSuffix) name += kEdition21Suffix;
    HELEMENT option = nullptr;
    if (HTMLayoutCreateElement("option", name.c_str(), &option) != HL_OK || !option) continue;
    HTMLayoutSetAttributeByName(option, "value", std::to_wstring(code).c_str());
    UINT count = 0;
    HTMLayoutGetChildrenCount(options_parent, &count);
    HTMLayoutInsertElement(option, options_parent, count);
    HTMLayout_UnuseElement(option);
  }
  HTMLayoutUpdateElement(combo, TRUE);

  const std::int32_t preselected = PreselectedEdition(installed);
  const std::wstring selector = L"option[value=\"" + std::to_wstring(preselected) + L"\"]";
  if (HELEMENT option = plx::ui::window::FirstSelected(combo, selector.c_str())) {
    const HL_VALUE value{HL_T_INT, preselected, 0, nullptr};
    HTMLayoutControlSetValue(combo, &value);
    HTMLayoutSetElementState(option, STATE_CURRENT, 0, TRUE);
  }
}

void PxBehav_Clear::init() {
  PxBehav_Setup::init();
  ShowElement("dlg_bottom", true);
  ShowElement("next", true);
  SetElementIds("headline", kHeadline);
  SetElementIds("txt1", kProgramFolderText);
  SetElementIds("txt2", kDataFolderText);
  SetElementIds("txt3", kEditionText);
  SetElementIds("next", kUninstallText);
  SetBrowseButton("choose_program_path", kBrowseText);
  SetBrowseButton("choose_data_path", kBrowseText);
}

bool PxBehav_Clear::MarkIfEmpty(const char* id) {
  const bool filled = !plx::setup_groups::ValueText(FindElement(id)).empty();
  SetElementInvalid(id, !filled);
  return filled;
}

bool PxBehav_Clear::OnNext() {
  const std::wstring program = plx::setup_groups::ValueText(FindElement("program_dir"));
  const std::wstring data = plx::setup_groups::ValueText(FindElement("data_dir"));
  const bool program_filled = MarkIfEmpty("program_dir");
  const bool data_filled = MarkIfEmpty("data_dir");
  if (!program_filled || !data_filled) return false;
  HELEMENT current = plx::ui::window::FirstSelected(FindElement("combo_edition"), L"option:current");
  if (!current) return false;
  LocalStorage* storage = Storage();
  if (!storage) return false;
  storage->SetProgramFolder(program.c_str());
  storage->SetDataFolder(data.c_str());
  storage->edition =
      static_cast<std::int32_t>(std::wcstol(plx::ui::window::AttributeText(current, "value").c_str(), nullptr, 10));
  return true;
}

void PxBehav_Clear::OnChooseFolder(const char* field_id) {
  std::wstring folder;
  if (PickFolderIntoField(*this, field_id, folder)) SetElementInvalid(field_id, folder.empty());
}

bool PxBehav_Clear::OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) {
  if (id == L"next" && !OnNext()) return false;
  if (id == L"choose_program_path" || id == L"choose_data_path") {
    OnChooseFolder(id == L"choose_program_path" ? "program_dir" : "data_dir");
    return false;
  }
  return PxBehav_Setup::OnCommand(id, element, target);
}

BOOL PxBehav_Clear::handle_key(HELEMENT element, HL_KEY_PARAMS& params) {
  const std::wstring id = plx::ui::window::AttributeText(params.target, "id");
  if (FieldHasTakenKey(params) && (id == L"program_dir" || id == L"data_dir"))
    MarkIfEmpty(id == L"program_dir" ? "program_dir" : "data_dir");
  return PxBehav_Setup::handle_key(element, params);
}
