// The components page's selection: a component's click and the install types handed to the engine, which
// evaluates them into the setup data's maps, and the check boxes redrawn from those maps.
#include <string>
#include <vector>

#include "engine/definitions/product_definition.h"
#include "engine/gui/setup_gui_notify.h"
#include "offers/local_storage.h"
#include "ui/setup/pages/groups/control_values.h"
#include "ui/setup/pages/groups/px_behav_groups.h"
#include "ui/setup/services/gui_services.h"
#include "ui/window/element_lookup.h"

namespace {

using plx::mervik::ObjectMap;

constexpr std::wstring_view kLeafPrefix = L"gen_leaf_";
// Language packs: the install types never change them.
constexpr std::wstring_view kLanguagePack = L"qis_dll";

bool Flag(const LocalStorage::GroupMaps& maps, const std::wstring& product, const std::wstring& code) {
  const auto found = maps.find(product);
  return found != maps.end() && found->second.IsSelected(code);
}

ObjectMap& SelectedMap(LocalStorage& storage, const std::wstring& product) {
  return storage.selected_groups.try_emplace(product, false).first->second;
}

// A code the install types may change: one of the product's listed groups and no language pack.
bool IsTypeChangeable(const LocalStorage& storage, const std::wstring& product, const std::wstring& code) {
  if (!storage.selection_trees || code.find(kLanguagePack) != std::wstring::npos) return false;
  const auto tree = storage.selection_trees->find(product);
  return tree != storage.selection_trees->end() && tree->second.nodeNames.count(code) != 0;
}

std::vector<std::wstring> CodesOf(const ObjectMap& map) {
  std::vector<std::wstring> codes;
  for (const auto& [code, value] : map.entries()) codes.push_back(code);
  return codes;
}

}  // namespace

void PxBehav_Groups::RefreshComponents() {
  LocalStorage* storage = Storage();
  HELEMENT body = FindElement("body");
  if (!storage || !body) return;
  const std::vector<HELEMENT> boxes = plx::ui::window::AllSelected(body, L".comp_sel");
  for (HELEMENT box : boxes) {
    const std::wstring id = plx::ui::window::AttributeText(box, "id");
    if (id.rfind(kLeafPrefix, 0) != 0 || plx::ui::window::AttributeText(box, "type") != L"checkbox") continue;
    const std::wstring code = id.substr(kLeafPrefix.size());
    const std::wstring product = plx::ui::window::AttributeText(box, "part");
    plx::setup_groups::SetChecked(box, Flag(storage->selected_groups, product, code));
    HTMLayoutSetAttributeByName(box, "hidden", Flag(storage->hidden_groups, product, code) ? L"" : nullptr);
    HTMLayoutSetAttributeByName(box, "disabled", Flag(storage->enabled_groups, product, code) ? nullptr : L"");
    HTMLayoutUpdateElement(box, TRUE);
  }
}

bool PxBehav_Groups::ToggleComponent(const wchar_t* checkbox_id, const std::wstring& product, const std::wstring& code,
                                     bool evaluate) {
  if (!checkbox_id) return false;
  LocalStorage* storage = Storage();
  if (!storage) return false;
  const std::wstring id = checkbox_id;
  const bool selected = plx::setup_groups::IsChecked(FindElement(std::string(id.begin(), id.end()).c_str()));
  if (plx::mervik::ISetupGuiNotify* engine = storage->notify) {
    ObjectMap& selection = SelectedMap(*storage, product);
    // A parent's state goes to the sub-features listed under it first.
    if (const auto subs = sub_features_.find(code); subs != sub_features_.end())
      for (const std::wstring& sub : subs->second) engine->SgnRefreshObjectMap(selection, product, sub, selected, evaluate);
    engine->SgnRefreshObjectMap(selection, product, code, selected, evaluate);
  }
  ReportGuiEvent(kGuiEventComponent, code.c_str());
  install_type_ = L"custom";
  plx::setup_groups::SetValueText(FindElement("combo_type"), install_type_);
  custom_.insert_or_assign(product, SelectedMap(*storage, product));
  return true;
}

BOOL PxBehav_Groups::handle_event(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) {
  if (params.code == SELECT_SELECTION_CHANGED) ApplyInstallType();
  return PxBehav_Setup::handle_event(element, params);
}

void PxBehav_Groups::ApplyInstallType() {
  LocalStorage* storage = Storage();
  HELEMENT combo = FindElement("combo_type");
  if (!storage || !combo) return;
  install_type_ = plx::setup_groups::ValueText(combo);
  const bool minimal = install_type_ == L"minimal";
  const Snapshot* snapshot = install_type_ == L"recommended" ? &recommended_
                             : install_type_ == L"custom"    ? &custom_
                                                             : nullptr;
  if (!minimal && !snapshot) return;

  if (plx::mervik::ISetupGuiNotify* engine = storage->notify) {
    for (auto& [product, selection] : storage->selected_groups)
      for (const std::wstring& code : CodesOf(selection))
        if (IsTypeChangeable(*storage, product, code)) engine->SgnRefreshObjectMap(selection, product, code, false, false);

    if (minimal) {
      const std::vector<std::wstring> codes = storage->minimal_components;
      for (std::size_t i = 0; i < codes.size(); ++i) {
        if (!storage->selection_trees) break;
        for (const auto& [product, tree] : *storage->selection_trees)
          if (IsTypeChangeable(*storage, product, codes[i]))
            engine->SgnRefreshObjectMap(SelectedMap(*storage, product), product, codes[i], true, i + 1 == codes.size());
      }
    } else {
      for (const auto& [product, map] : *snapshot) {
        // Each product is evaluated once, with the last code applied; a product with no changeable code is
        // left as it is, so a language pack is never set from the snapshot.
        const std::wstring* last = nullptr;
        bool last_flag = false;
        ObjectMap& selection = SelectedMap(*storage, product);
        for (const auto& [code, value] : map.entries()) {
          if (!IsTypeChangeable(*storage, product, code)) continue;
          engine->SgnRefreshObjectMap(selection, product, code, value != 0, false);
          last = &code;
          last_flag = value != 0;
        }
        if (last) engine->SgnRefreshObjectMap(selection, product, *last, last_flag, true);
      }
    }
  }
  RefreshComponents();
}
