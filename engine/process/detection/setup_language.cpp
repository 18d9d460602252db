// The choice of the setup's user-interface language (see MervikProcess::FindSetupLanguage).
#include <algorithm>
#include <set>

#include "engine/process/mervik_process.h"
#include "offers/local_storage.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

constexpr std::uint16_t kEnglish = 1033;

std::uint16_t Primary(std::uint16_t id) { return id & 0x3FF; }

// Serbian in any Latin or Cyrillic form of Serbia and Montenegro is offered as Serbian (Latin).
std::uint16_t SerbianAsLatin(std::uint16_t id) {
  if (Primary(id) != 26) return id;
  switch (id >> 10) {
    case 2: case 3: case 6: case 7: case 9: case 10: case 11: case 12: return 2074;
    default: return id;
  }
}

}  // namespace

const SetupLanguage* MervikProcess::FindSetupLanguage(std::uint16_t language_id) {
  static const std::set<std::uint16_t> kEveryLanguage;
  const std::set<std::uint16_t>& allowed = local_storage_ ? local_storage_->supported_languages : kEveryLanguage;
  const auto allows = [&](std::uint16_t id) { return allowed.empty() || allowed.contains(id); };

  std::uint16_t id = language_id == 0 || language_id == 1024 ? GetUserDefaultLangID() : language_id;
  id = SerbianAsLatin(id);
  if (allows(id)) {
    if (const SetupLanguage* exact = mervik::FindSetupLanguage(id)) return exact;
  }
  const bool primary_allowed = allowed.empty() || std::any_of(allowed.begin(), allowed.end(), [&](std::uint16_t a) {
                                 return Primary(a) == Primary(id);
                               });
  if (primary_allowed) {
    for (const SetupLanguage& language : GetLanguageTable()) {
      if (Primary(language.language_id) == Primary(id)) return &language;
    }
  }
  const std::uint16_t fallback = allows(kEnglish) ? kEnglish : *allowed.begin();
  if (const SetupLanguage* chosen = mervik::FindSetupLanguage(fallback)) return chosen;
  return mervik::FindSetupLanguage(kEnglish);
}

}  // namespace plx::mervik
