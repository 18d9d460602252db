// A page's folder field with its browse button (see folder_field.h).
#include "ui/setup/pages/folder_field.h"

#include "ui/setup/app/setup_app.h"
#include "ui/setup/folders/install_folder.h"
#include "ui/setup/pages/groups/control_values.h"
#include "ui/setup/pages/px_behav_setup.h"

bool PickFolderIntoField(PxBehav_Setup& page, const char* field_id, std::wstring& folder) {
  HELEMENT field = page.FindElement(field_id);
  std::wstring picked = plx::setup_groups::ValueText(field);
  if (!BrowseForFolder(picked)) return false;
  plx::setup_groups::SetValueText(field, picked);
  folder = picked;
  return true;
}

bool FieldHasTakenKey(const HL_KEY_PARAMS& params) { return (params.code & HL_HANDLED) != 0 || params.code == KEY_UP; }
