#include "engine/gui/gui_wizard.h"

#include <cstring>
#include <mutex>

#include "base/log/front_end.h"
#include "platform/windows.h"
#include "script/actions/string_table.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("wizard", "5B8E21D7", __LINE__);
constexpr std::uint16_t kEnglish = 1033;

std::mutex g_lock;
GuiWizard* g_wizard = nullptr;
int g_references = 0;

}  // namespace

GuiWizard* GuiWizard::Acquire(HMODULE module, LocalStorage* storage) {
  std::lock_guard guard(g_lock);
  if (!g_wizard) g_wizard = new GuiWizard(module, storage);
  ++g_references;
  return g_wizard;
}

void GuiWizard::Release() {
  std::lock_guard guard(g_lock);
  if (g_references == 0) return;
  if (--g_references == 0) {
    g_wizard->StopGui();
    delete g_wizard;
    g_wizard = nullptr;
  }
}

bool GuiWizard::GetString(std::uint32_t id, std::wstring& text) {
  if (repository::FindStringTableEntry(module_, id, language, text) && !text.empty()) return true;
  return repository::FindStringTableEntry(module_, id, kEnglish, text) && !text.empty();
}

bool GuiWizard::LoadString(std::uint32_t id, wchar_t* buffer, std::uint32_t* size, std::uint16_t language_id) {
  if (!size) return false;
  std::wstring text;
  const bool found = (repository::FindStringTableEntry(module_, id, language_id, text) && !text.empty()) ||
                     (repository::FindStringTableEntry(module_, id, kEnglish, text) && !text.empty());
  if (!found) return false;
  const auto needed = static_cast<std::uint32_t>(text.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    return buffer == nullptr;
  }
  std::memcpy(buffer, text.c_str(), needed * sizeof(wchar_t));
  *size = needed;
  return true;
}

bool GuiWizard::StartGui() {
  if (!gui_library_) gui_library_ = LoadLibraryW(L"HTMLayout.dll");
  if (!gui_library_) {
    log::Error(kSite, "StartGui: HTMLayout.dll cannot be loaded, status {}", GetLastError());
    return false;
  }
  return false;  // the setup window comes with the GUI subsystem
}

void GuiWizard::StopGui() {
  if (gui_library_) FreeLibrary(gui_library_);
  gui_library_ = nullptr;
}

bool GuiWizard::IsGuiRunning(bool insist) {
  if (insist) log::Error(kSite, "Setup gui is not running but it was desired to be used.");
  return false;
}

}  // namespace plx::mervik
