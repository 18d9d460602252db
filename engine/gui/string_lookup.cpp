// The setup's localized strings: the engine module's string tables read by language, over the one block reader
// of the tree (script/actions/string_table.h).
#include <algorithm>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_bridge.h"
#include "offers/local_storage.h"
#include "script/actions/string_table.h"

namespace plx::mervik {

namespace {

// Looks a string up by id and language in the module's string tables and hands it out through a
// caller's buffer or as a std::wstring. The wstring form calls the buffer form twice, first
// without a buffer to learn the size and then to fill. Language 0 means the store's language in
// both.
constexpr std::uint16_t kEnglish = 1033;

HINSTANCE UsableModule() {
  const HINSTANCE module = SharedModuleInstance();
  return module == reinterpret_cast<HINSTANCE>(-1) ? nullptr : module;
}

}  // namespace

bool LoadStringForLanguage(UINT id, wchar_t* buffer, std::uint32_t* size, std::uint16_t language) {
  LocalStorage* storage = SharedSetupData();
  const HINSTANCE module = UsableModule();
  if (!storage || id == 0 || !module || !size) return false;
  if (language == 0) language = storage->language;
  const std::uint32_t given = *size;
  // A zero-size buffer has no room even for the terminator.
  if (buffer && given > 0) buffer[0] = L'\0';
  std::wstring text;
  if (!repository::FindStringTableEntry(module, id, language, text) || text.empty()) return false;
  *size = static_cast<std::uint32_t>(text.size() + 1);
  if (buffer && given > 0) {
    // A short buffer gets a cut text and the call still succeeds: "Unknown" with room for 4 copies
    // 3 characters and the terminator, while *size returns 8.
    const std::size_t copied = std::min<std::size_t>(text.size(), given - 1);
    std::copy_n(text.data(), copied, buffer);
    buffer[copied] = L'\0';
  }
  return true;
}

bool LoadLocalizedString(UINT id, std::wstring& text, std::uint16_t language, bool fall_back) {
  text.clear();
  if (language == 0) {
    if (LocalStorage* storage = SharedSetupData()) language = storage->language;
  }
  std::uint32_t size = 0;
  if (LoadStringForLanguage(id, nullptr, &size, language)) {
    std::wstring filled(size, L'\0');
    if (LoadStringForLanguage(id, filled.data(), &size, language)) {
      filled.resize(std::min<std::size_t>(filled.size(), filled.find(L'\0')));
      text = std::move(filled);
      return true;
    }
  }
  // Language 0 was resolved above, so this compares the real language. The retry passes kEnglish,
  // which fails this test and ends the recursion after one step.
  if (language != kEnglish && fall_back) return LoadLocalizedString(id, text, kEnglish, true);
  return false;
}

}  // namespace plx::mervik
