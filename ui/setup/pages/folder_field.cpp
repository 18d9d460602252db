// A page's folder field with its browse button (see folder_field.h).
#include "ui/setup/pages/folder_field.h"

#include "ui/setup/app/setup_app.h"
#include "ui/setup/folders/install_folder.h"
#include "ui/setup/pages/groups/control_values.h"
#include "ui/setup/pages/px_behav_setup.h"

namespace {

constexpr UINT kBrowseText = 1400;  // "Change"

}  // namespace

void SetUpBrowseButton(PxBehav_Setup& page, const char* id) {
  HELEMENT browse = page.FindElement(id);
  if (!browse) return;
  if (IsSisterBrand()) {
    AddElementClass(browse, "px_button_browse");
    std::wstring text;
    SetupApp::LoadLocalizedString(kBrowseText, text, 0, true);
    HTMLayoutSetAttributeByName(browse, "acc_text", text.c_str());
    HTMLayoutUpdateElement(browse, FALSE);
  } else {
    AddElementClass(browse, "px_button_grey");
    page.SetElementIds(id, kBrowseText);
  }
}

bool PickFolderIntoField(PxBehav_Setup& page, const char* field_id, std::wstring& folder) {
  HELEMENT field = page.FindElement(field_id);
  std::wstring picked = plx::setup_groups::ValueText(field);
  if (!BrowseForFolder(picked)) return false;
  plx::setup_groups::SetValueText(field, picked);
  folder = picked;
  return true;
}

bool FieldHasTakenKey(const HL_KEY_PARAMS& params) { return (params.code & HL_HANDLED) != 0 || params.code == KEY_UP; }
