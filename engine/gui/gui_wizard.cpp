#include "engine/gui/gui_wizard.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "base/log/front_end.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"
#include "script/actions/string_table.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("wizard", "5B8E21D7", __LINE__);
constexpr std::uint16_t kEnglish = 1033;

std::mutex g_lock;
GuiWizard* g_wizard = nullptr;
int g_references = 0;
std::atomic<bool> g_start_succeeds{false};
HWND g_window = nullptr;  // under g_lock

void ReportMissingGui() {
  log::Error(kSite, "Setup gui is not running but it was desired to be used.");
  // No setup window ever exists in this build: the box is the system's.
  MessageBoxW(nullptr, L"Setup library was not initialized successfully. Setup cannot continue.", L"Setup GUI",
              MB_OK | MB_ICONERROR);
}

}  // namespace

GuiWizard* GuiWizard::Acquire(HMODULE module, LocalStorage* storage) {
  std::lock_guard guard(g_lock);
  if (!g_wizard) {
    g_wizard = new GuiWizard(module, storage);
    if (storage && storage->progress) storage->progress->SetStringSource(g_wizard);
  }
  ++g_references;
  return g_wizard;
}

void GuiWizard::Release() {
  std::lock_guard guard(g_lock);
  if (g_references == 0) return;
  if (--g_references == 0) {
    g_wizard->StopGui();
    if (LocalStorage* storage = g_wizard->storage_; storage && storage->progress) {
      storage->progress->SetStringSource(nullptr);
    }
    delete g_wizard;
    g_wizard = nullptr;
  }
}

bool GuiWizard::GetString(std::uint32_t id, std::wstring& text) {
  if (repository::FindStringTableEntry(module_, id, language, text) && !text.empty()) return true;
  return repository::FindStringTableEntry(module_, id, kEnglish, text) && !text.empty();
}

bool GuiWizard::GetHostString(std::uint32_t id, std::wstring& text) {
  std::lock_guard guard(g_lock);
  return g_wizard && g_wizard->GetString(id, text);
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

bool GetSetupErrorString(std::uint32_t code, std::wstring& text) {
  std::lock_guard guard(g_lock);
  return g_wizard && g_wizard->GetErrorString(code, text);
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

void GuiWizard::SetStartGuiSucceedsForTests(bool succeed) { g_start_succeeds = succeed; }

bool GuiWizard::StartGui() {
  if (g_start_succeeds) return true;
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
  {
    std::lock_guard guard(g_lock);
    if (g_window) return true;
  }
  if (insist) ReportMissingGui();
  return false;
}

HWND GuiWizard::RunningWindow(bool insist) {
  {
    std::lock_guard guard(g_lock);
    if (!g_wizard) return nullptr;
    if (g_window) return g_window;
  }
  if (insist) ReportMissingGui();
  return nullptr;
}

void GuiWizard::SetWindowForTests(HWND window) {
  std::lock_guard guard(g_lock);
  g_window = window;
}

int GuiWizard::MessageBox(std::uint32_t caption_id, std::uint32_t text_id, unsigned type) {
  std::wstring caption;
  std::wstring text;
  GetString(caption_id, caption);
  GetString(text_id, text);
  return MessageBox(caption, text, type);
}

int GuiWizard::MessageBox(const std::wstring& caption, const std::wstring& text, unsigned type) {
  // No setup window ever exists in this build: the box is the system's.
  switch (MessageBoxW(nullptr, text.c_str(), caption.c_str(), type)) {
    case IDCANCEL: return 1;
    case IDYES: return 4;
    case IDNO: return 5;
    case IDRETRY: return 7;
    case IDIGNORE: return 8;
    default: return 0;
  }
}

}  // namespace plx::mervik
