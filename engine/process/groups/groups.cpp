// The install groups of every requested part: the current edition, the language the run installs, and the
// group states of each part (see MervikProcess::InitAllGroups).
#include <set>
#include <string>

#include "base/log/front_end.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "offers/local_storage.h"
#include "platform/base/wide.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "5B0C7E41", __LINE__);

constexpr std::uint16_t kEnglish = 1033;
constexpr const wchar_t* kEnglishGroup = L"qis_dll_eng";

enum Operation { kInstall = 2, kChange = 3, kRepair = 5, kUpdateProgram = 10 };

}  // namespace

std::uint32_t MervikProcess::InitAllGroups(const std::set<std::wstring>& parts, bool keep_selection) {
  state_.edition = GetEffectiveEdition();
  if (state_.operation == kInstall && GetInstalledEdition() == 22 && state_.edition == 21) {
    log::Warning(kSite, "InitAllGroups: Z4 reinstall - Z4 free to Z4 paid.");
    state_.edition = 22;
  }
  if (!group_definitions_) {
    log::Error(kSite, "InitAllGroups: definition XML was not loaded yet!");
    return kDefinitionsMissing;
  }
  const auto program = group_definitions_->partGroups.find(L"program");
  const bool has_program = program != group_definitions_->partGroups.end();

  // The language: one the configuration supports, preferring the one an installed group already has.
  std::set<std::wstring> to_select;
  std::set<std::wstring> to_deselect;
  const int op = state_.operation;
  const bool choose_language = (op == kInstall || op == kChange || op == kRepair || op == kUpdateProgram) &&
                               parts.count(L"program") && local_storage_ &&
                               !local_storage_->supported_languages.empty();
  if (choose_language) {
    const std::set<std::uint16_t>& supported = local_storage_->supported_languages;
    std::uint16_t installed_language = 0;
    if (has_program) {
      for (const auto& [name, group] : program->second) {
        if (group.language == 0) continue;
        const auto language = static_cast<std::uint16_t>(group.language);
        if (!supported.count(language)) {
          to_deselect.insert(name);
        } else if (setup_state_.setup_ini.IsGroupInstalled(name)) {
          installed_language = language;
        }
      }
    }
    if (installed_language != 0) {
      if (!supported.count(state_.mLanguage)) state_.mLanguage = installed_language;
    } else if (const SetupLanguage* record = FindSetupLanguage(state_.mLanguage)) {
      if (supported.count(record->language_id)) {
        to_select.insert(record->component_name ? record->component_name : L"");
        state_.mLanguage = record->language_id;
      } else if (supported.count(kEnglish)) {
        to_select.insert(kEnglishGroup);
        state_.mLanguage = kEnglish;
      } else {
        const std::uint16_t smallest = *supported.begin();
        std::wstring group_of_smallest;
        if (has_program) {
          for (const auto& [name, group] : program->second) {
            if (group.language == smallest) {
              group_of_smallest = name;
              break;
            }
          }
        }
        if (group_of_smallest.empty()) {
          to_select.insert(kEnglishGroup);
          state_.mLanguage = kEnglish;
        } else {
          to_select.insert(group_of_smallest);
          state_.mLanguage = smallest;
        }
      }
    }
    local_storage_->language = state_.mLanguage;
  }

  if (has_program) {
    bool found = false;
    for (const auto& [name, group] : program->second) found = found || group.language == state_.mLanguage;
    if (!found) {
      log::Error(kSite, L"InitAllGroups: language {} was not found in product XML -> switched to 1033",
                 state_.mLanguage);
      state_.mLanguage = kEnglish;
      if (local_storage_) local_storage_->language = kEnglish;
    }
  }

  ExpandSymbols(parts);
  ResolveExpandSymbolAliases(parts);

  std::uint32_t result = kDefinitionsMissing;
  for (const std::wstring& part : parts) {
    result = platform::iequals(part, kVusk2) ? 0 : InitGroups(part, keep_selection);
    if (result != 0) return result;
  }
  if (local_storage_) {
    // The GUI's copy only: the run state takes these when the final selection comes back.
    ObjectMap& selected = PartMap(local_storage_->selected_groups, L"program");
    for (const std::wstring& name : to_select) selected.Set(name, 1);
    for (const std::wstring& name : to_deselect) selected.Set(name, 0);
  }
  return result;
}

void MervikProcess::ResolveExpandSymbolAliases(const std::set<std::wstring>& parts) {
  if (!group_definitions_) return;
  for (const std::wstring& part : parts) {
    const auto aliases = group_definitions_->symbolAliases.find(part);
    if (aliases == group_definitions_->symbolAliases.end()) continue;
    for (const SymbolAlias& alias : aliases->second) {
      log::Debug(kSite, L"Resolving expand symbol alias condition for '{}' -> '{}' [{}]", alias.src, alias.dest,
                 alias.type);
      if (!Holds(alias.condition, state_, true)) continue;
      const bool path = alias.type == L"path";
      const std::wstring value = state_.mSymbols.ExpandPath(alias.dest);
      state_.mSymbols.SetSymbol(alias.src, value, path ? repository::kSymbolPath : repository::kSymbolText);
      log::Info(kSite, L"Expand symbol alias '{}' -> '{}' [{}] has been added", alias.src, value, path);
    }
  }
}

}  // namespace plx::mervik
