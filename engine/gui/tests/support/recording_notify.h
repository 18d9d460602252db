// The engine's notify interface as the GUI and its host see it in tests: counts what it is told, answers
// what the test scripts (consent, settings password, screen reader).
//
// Thread safety: the counters and switches are atomic; the GUI thread calls while the test thread reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/gui/setup_gui_notify.h"

class LocalStorage;

namespace plx::gui_testing {

class recording_notify : public plx::mervik::ISetupGuiNotify {
 public:
  void SgnGetLogger(plx::log::ILogger** logger) override {
    if (logger) *logger = nullptr;
  }
  void SgnRefreshObjectMap(plx::mervik::ObjectMap&, const std::wstring&, const std::wstring&, bool, bool) override {}
  void SgnStoreOptions(LocalStorage*) override { ++store_options; }
  void SgnGuiShown() override { ++gui_shown; }
  bool SgnIsIpmNotOverHttp(LocalStorage*, std::uint32_t) override { return true; }
  int SgnGetString(void*, const wchar_t*, wchar_t* buffer, std::uint32_t length) override {
    if (buffer && length) buffer[0] = L'\0';
    return 1;
  }
  int SgnSetValue(void*, const wchar_t*, const wchar_t*) override { return 0; }
  bool SgnIsConsentNeeded() override { return consent_needed; }
  bool SgnHasSettingsPassword() override { return settings_password; }
  bool SgnCheckSettingsPassword(void*, const wchar_t*) override { return false; }
  bool SgnIsGroupSelected(const std::wstring&, const std::wstring&, bool) override { return false; }
  bool SgnErUiRequest(const char*, const Json::Value&, Json::Value&, Json::Value&) override { return false; }
  bool SgnIsScreenReaderActive(std::int32_t* code) override {
    if (code) *code = screen_reader ? 10 : 0;
    return screen_reader;
  }
  std::int32_t SgnGetEdition(void*) override { return 1; }
  int SgnCollectZ4Stats(LocalStorage*) override { return 0; }
  bool SgnOpenProductUi(std::int32_t, const std::wstring&, const std::wstring&) override { return false; }

  std::atomic<int> store_options{0};
  std::atomic<int> gui_shown{0};
  std::atomic<bool> consent_needed{true};
  std::atomic<bool> settings_password{false};
  std::atomic<bool> screen_reader{false};
};

}  // namespace plx::gui_testing
