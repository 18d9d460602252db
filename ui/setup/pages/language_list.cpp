// The language selection of the frame: the selector's options and the language dialog's four columns built
// from the setup language table, the dialog opened, and a chosen language stored and the page reloaded in it.
#include <cstdio>
#include <cwchar>
#include <string>

#include "engine/gui/setup_gui_messages.h"
#include "offers/local_storage.h"
#include "packages/setup_state/identity/setup_languages.h"
#include "products/identity/this_product.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/pages/px_behav_setup.h"
#include "ui/setup/services/gui_services.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr int kColumns = 4;
constexpr int kEntriesPerColumn = 13;  // the fourth column takes every entry beyond the first 39
constexpr UINT kFallBackLanguage = 1033;

// The entry's markup in the column: its id and language mark, the names from the program's own strings.
std::wstring EntryMarkup(std::uint16_t id, bool current, bool debug, const std::wstring& native,
                         const std::wstring& local) {
  std::wstring markup = L"<div .dlg_lang_hyper_div ";
  if (current) markup += L".dlg_lang_sel ";
  markup += L"><div .dlg_lang_checkmark></div><div .hyper acc_text=\"" + local + L"\" ";
  markup += L"title=\"" + local;
  if (debug) markup += L" (" + std::to_wstring(id) + L")";
  markup += L"\" #lang_sel_" + std::to_wstring(id) + L">" + native + L"</div></div>";
  return markup;
}

void SetHtml(HELEMENT element, const std::string& html) {
  if (!element) return;
  HTMLayoutSetElementHtml(element, reinterpret_cast<const BYTE*>(html.data()), static_cast<DWORD>(html.size()),
                          HL_REPLACE_CONTENT);
}

}  // namespace

const std::vector<plx::mervik::SetupLanguage>& PxBehav_Setup::LanguageTable() {
  static const std::vector<plx::mervik::SetupLanguage> kNone;
  try {
    return plx::mervik::GetLanguageTable();
  } catch (const std::exception&) {
    return kNone;
  }
}

void PxBehav_Setup::BuildLanguageList() {
  LocalStorage* storage = Storage();
  if (!storage) return;
  HELEMENT combo = FindElement("combo_lang");
  HELEMENT options_parent = combo;
  if (HELEMENT popup = plx::ui::window::FirstSelected(combo, L"popup")) options_parent = popup;

  std::wstring columns[kColumns];
  int column = 0;
  int entries = 0;
  for (const plx::mervik::SetupLanguage& language : LanguageTable()) {
    const std::uint16_t id = language.language_id;
    if (!storage->supported_languages.empty() && storage->supported_languages.count(id) == 0) continue;
    const UINT name_id = static_cast<UINT>(language.string_id);
    std::wstring native;
    SetupApp::LoadLocalizedString(name_id, native, id, true);
    std::wstring local;
    SetupApp::LoadLocalizedString(name_id, local, 0, true);

    if (options_parent) {
      HELEMENT option = nullptr;
      if (HTMLayoutCreateElement("option", native.c_str(), &option) == HL_OK && option) {
        HTMLayoutSetAttributeByName(option, "value", std::to_wstring(id).c_str());
        UINT count = 0;
        HTMLayoutGetChildrenCount(options_parent, &count);
        HTMLayoutInsertElement(option, options_parent, count);
        HTMLayout_UnuseElement(option);
      }
    }
    columns[column] += EntryMarkup(id, id == storage->language, storage->debug, native, local);
    ++entries;
    if (entries % kEntriesPerColumn == 0 && column < kColumns - 1) ++column;
  }

  if (combo) {
    const std::wstring current = std::to_wstring(storage->language);
    const HL_VALUE value{HL_T_STRING, 0, 0, current.c_str()};
    HTMLayoutControlSetValue(combo, &value);
  }
  // The first column is always written; the others only with entries.
  for (int at = 0; at < kColumns; ++at) {
    if (at > 0 && columns[at].empty()) continue;
    const std::string id = "dlg_lang_main_" + std::to_string(at + 1);
    SetHtml(FindElement(id.c_str()), ToUtf8(columns[at]));
  }
  if (combo) HTMLayoutUpdateElement(combo, TRUE);
}

void PxBehav_Setup::OpenLanguageDialog() {
  ReportGuiEvent(kGuiEventLanguageOpened);
  ShowElement("dlg_lang", true);
  ShowElement("dlg_content", false);
  ShowElement("dlg_bottom", false);
  if (IsSisterBrand()) {
    ShowElement("lang_back_xal", true);
    ShowElement("back_xal", false);
  } else {
    ShowElement("dlg_bottom_lang", true);
  }
  ShowElement("dlg_lang_hyper", false);
  EnableElement("dlg_lang_hyper", false);
  if (HELEMENT title = FindElement("page_lang_title")) HTMLayoutSetElementState(title, STATE_FOCUS, 0, TRUE);
  // The page's areas traded places: the whole page is measured again.
  if (element_) HTMLayoutUpdateElement(element_, TRUE);
  ReportGuiEvent(kGuiEventLanguageShown);
}

void PxBehav_Setup::ChooseLanguage(const std::wstring& id) {
  const std::size_t at = id.find(L"lang_sel_");
  int language = 0;
  if (at == std::wstring::npos || std::swscanf(id.c_str() + at, L"lang_sel_%d", &language) != 1) return;
  SwitchLanguage(static_cast<std::uint16_t>(language & 0xFFFF));
}

void PxBehav_Setup::OnLanguageSelected() {
  LocalStorage* storage = Storage();
  HELEMENT combo = FindElement("combo_lang");
  if (!storage || !combo) return;
  HL_VALUE value{};
  if (HTMLayoutControlGetValue(combo, &value) != HL_OK) return;
  long chosen = 0;
  if (value.type == HL_T_STRING && value.string_value) chosen = std::wcstol(value.string_value, nullptr, 10);
  else if (value.type == HL_T_INT) chosen = value.int_value;
  if (chosen > 0 && chosen != storage->language) SwitchLanguage(static_cast<std::uint16_t>(chosen & 0xFFFF));
}

void PxBehav_Setup::SwitchLanguage(std::uint16_t language) {
  ReportGuiEvent(kGuiEventLanguageChosen);
  if (LocalStorage* storage = Storage()) storage->language = language;
  ReloadPage();
}
