// The components page's commands: next and back with the folder check, the folder picker, a component's check
// box and a group check box over its leaves.
#include <string>
#include <vector>

#include "offers/local_storage.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/folders/install_folder.h"
#include "ui/setup/pages/folder_field.h"
#include "ui/setup/pages/groups/control_values.h"
#include "ui/setup/pages/groups/px_behav_groups.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr std::wstring_view kLeafPrefix = L"gen_leaf_";
constexpr std::wstring_view kNodePrefix = L"gen_node_";

bool IsDecimal(std::wstring_view text) {
  if (text.empty()) return false;
  for (wchar_t c : text)
    if (c < L'0' || c > L'9') return false;
  return true;
}

}  // namespace

bool PxBehav_Groups::CheckFolder(std::wstring& folder, bool* not_absolute, bool* forbidden, bool* not_empty,
                                 bool mark) {
  folder = plx::setup_groups::ValueText(FindElement("dest_path"));
  const bool valid = IsValidInstallFolder(folder, not_absolute, forbidden, not_empty, nullptr);
  if (mark) SetElementInvalid("dest_path", !valid);
  return valid;
}

bool PxBehav_Groups::OnNext() {
  std::wstring folder;
  bool not_absolute = false;
  bool forbidden = false;
  bool not_empty = false;
  if (!CheckFolder(folder, &not_absolute, &forbidden, &not_empty, true)) {
    ShowInstallFolderError(not_absolute, forbidden, not_empty);
    return false;
  }
  if (LocalStorage* storage = Storage()) storage->SetProgramFolder(folder.c_str());
  return true;
}

void PxBehav_Groups::OnBack() {
  std::wstring folder;
  bool not_absolute = false;
  bool forbidden = false;
  bool not_empty = false;
  if (CheckFolder(folder, &not_absolute, &forbidden, &not_empty, false))
    if (LocalStorage* storage = Storage()) storage->SetProgramFolder(folder.c_str());
}

void PxBehav_Groups::OnChoosePath() {
  std::wstring folder;
  if (!PickFolderIntoField(*this, "dest_path", folder)) return;
  SetElementInvalid("dest_path", !IsValidInstallFolder(folder, nullptr, nullptr, nullptr, nullptr));
}

void PxBehav_Groups::OnNodeClicked(const std::wstring& number, HELEMENT checkbox) {
  const bool checked = plx::setup_groups::IsChecked(checkbox);
  HELEMENT subtree = FindElement(("gen_subtree_" + std::string(number.begin(), number.end())).c_str());
  const std::vector<HELEMENT> leaves = plx::ui::window::AllSelected(subtree, L".comp_sel[type=\"checkbox\"]");
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    plx::setup_groups::SetChecked(leaves[i], checked);
    const std::wstring id = plx::ui::window::AttributeText(leaves[i], "id");
    if (id.rfind(kLeafPrefix, 0) != 0) continue;
    ToggleComponent(id.c_str(), plx::ui::window::AttributeText(leaves[i], "part"), id.substr(kLeafPrefix.size()),
                    i + 1 == leaves.size());
  }
  RefreshComponents();
}

bool PxBehav_Groups::OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) {
  if (id == L"next" && !OnNext()) return false;
  if (id == L"back") OnBack();
  if (id == L"choose_path") {
    OnChoosePath();
    return false;
  }
  if (id.rfind(kLeafPrefix, 0) == 0) {
    const std::wstring url = plx::ui::window::AttributeText(target, "url");
    if (!url.empty()) {
      if (SetupApp* app = SetupApp::Current()) app->OpenUrl(url);
    } else {
      ToggleComponent(id.c_str(), plx::ui::window::AttributeText(target, "part"), id.substr(kLeafPrefix.size()), true);
      RefreshComponents();
    }
    return false;
  }
  if (id.rfind(kNodePrefix, 0) == 0 && IsDecimal(std::wstring_view(id).substr(kNodePrefix.size()))) {
    OnNodeClicked(id.substr(kNodePrefix.size()), target);
    return false;
  }
  return PxBehav_Setup::OnCommand(id, element, target);
}
