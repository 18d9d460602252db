// The popup data exchange: the setting read into the element's checked state, and stored back on detach.
#include "ui/setup/pages/popup_exchange/px_behav_popup_data_exchange.h"

#include <cwchar>
#include <optional>
#include <string>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_notify.h"
#include "offers/local_storage.h"
#include "platform/htmlayout.h"

namespace {

constexpr std::size_t kBindingPrefix = 6;  // the characters of "RW" before the setting's path
constexpr std::uint32_t kValueUnits = 30;

// The setting's property path, or nothing when the element takes no part (no "RW", a short one, "read_only").
std::optional<std::wstring> PropertyPath(HELEMENT element) {
  LPCWSTR binding = nullptr;
  LPCWSTR read_only = nullptr;
  if (!element || HTMLayoutGetAttributeByName(element, "RW", &binding) != HL_OK || !binding) return std::nullopt;
  if (HTMLayoutGetAttributeByName(element, "read_only", &read_only) == HL_OK && read_only) return std::nullopt;
  const std::wstring text = binding;
  if (text.size() < kBindingPrefix) return std::nullopt;
  return L"pxcfg://" + text.substr(kBindingPrefix);
}

plx::mervik::ISetupGuiNotify* Engine() {
  LocalStorage* storage = plx::mervik::SharedSetupData();
  return storage ? storage->notify : nullptr;
}

}  // namespace

PxBehav_PopupDataExchange::PxBehav_PopupDataExchange() : PxBehav("PxBehav_PopupDataExchange", kSubscription) {}

void PxBehav_PopupDataExchange::attached(HELEMENT element) {
  const std::optional<std::wstring> path = PropertyPath(element);
  if (!path) return;
  wchar_t value[kValueUnits] = L"0";
  if (plx::mervik::ISetupGuiNotify* engine = Engine()) engine->SgnGetString(nullptr, path->c_str(), value, kValueUnits);
  value[kValueUnits - 1] = L'\0';
  const bool checked = std::wcstol(value, nullptr, 10) >= 1;
  HTMLayoutSetElementState(element, checked ? STATE_CHECKED : 0, checked ? 0 : STATE_CHECKED, TRUE);
}

void PxBehav_PopupDataExchange::detached(HELEMENT element) {
  if (const std::optional<std::wstring> path = PropertyPath(element)) {
    UINT state = 0;
    HTMLayoutGetElementState(element, &state);
    if (plx::mervik::ISetupGuiNotify* engine = Engine())
      engine->SgnSetValue(nullptr, path->c_str(), (state & STATE_CHECKED) ? L"1" : L"0");
  }
  PxBehav::detached(element);
}
