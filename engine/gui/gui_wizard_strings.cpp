// The host's setup strings and the texts of result codes, read from the engine module's string tables.
#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_bridge.h"
#include "offers/local_storage.h"

namespace plx::mervik {

namespace {

constexpr std::uint16_t kEnglish = 1033;

}  // namespace

std::uint16_t GuiWizard::UiLanguage() const { return storage_->language; }

bool GuiWizard::LoadString(std::uint32_t id, wchar_t* buffer, std::uint32_t* size, std::uint16_t language) {
  const std::uint16_t wanted = language ? language : UiLanguage();
  if (LoadStringForLanguage(id, buffer, size, wanted)) return true;
  return wanted != kEnglish && LoadStringForLanguage(id, buffer, size, kEnglish);
}

bool GuiWizard::GetString(std::uint32_t id, std::wstring& text) {
  constexpr bool kFallBack = true;
  std::wstring found;
  if (!LoadLocalizedString(id, found, UiLanguage(), kFallBack)) return false;
  text = std::move(found);
  return true;
}

bool GuiWizard::GetErrorString(std::uint32_t code, std::wstring& text) {
  std::uint32_t id = 10042;
  switch (code) {
    case 0xA001: id = 10045; break;
    case 0xA002: id = 10046; break;
    case 0xA004: id = 10078; break;
    case 0xA105: id = 10034; break;
    case 0xA106:
    case 0xA107: id = 10043; break;
    case 0xA108: id = 10044; break;
    case 0xA109: id = 10036; break;
    case 0xA10A: id = 10112; break;
    default: break;
  }
  return GetString(id, text);
}

}  // namespace plx::mervik
