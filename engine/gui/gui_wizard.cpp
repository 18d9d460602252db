// The host's lifetime and the GUI thread's start and stop.
#include "engine/gui/gui_wizard.h"

#include <mutex>
#include <string>

#include "base/files/folders/folders.h"
#include "base/files/operations/file_info.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/mfc/afxwin.h"
#include "platform/windows.h"
#include "settings/error_texts/error_texts.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("wizard", "5B8E21D7", __LINE__);
constexpr wchar_t kHtmlayoutName[] = L"HTMLayout.dll";
constexpr DWORD kModulePathLength = 520;

// Serialises the host's creation, destruction and the GUI's start and stop (re-entrant: the last Release
// stops the GUI).
std::recursive_mutex g_lifetime;
// Guards the host pointer and the published GUI application for readers on other threads; never held while
// waiting for the GUI thread.
std::mutex g_lock;
GuiWizard* g_wizard = nullptr;
int g_references = 0;

// The running GUI's window handle, read under g_lock.
HWND RunningWindowHandle() {
  std::lock_guard guard(g_lock);
  ISetupWindowState* window = RunningSetupWindow();
  return window ? window->WindowHandle() : nullptr;
}

void ReportMissingGui() {
  log::Error(kSite, "Setup gui is not running but it was desired to be used.");
  MessageBoxW(nullptr, L"Setup library was not initialized successfully. Setup cannot continue.", L"Setup GUI",
              MB_ICONERROR);
}

bool IsUsableFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The engine module's folder, then the setup folder; empty when neither holds the file. Only full paths: a
// bare name would search the current folder and PATH.
std::wstring FindHtmlayout(HMODULE module, const LocalStorage& storage) {
  std::wstring engine_folder;
  try {
    engine_folder = files::get_parent_directory(files::get_module_path(module));
  } catch (const std::exception&) {
    // A module whose path cannot be read leaves only the setup folder.
  }
  if (!engine_folder.empty()) {
    const std::wstring candidate = files::combine_path(engine_folder, kHtmlayoutName);
    if (IsUsableFile(candidate)) return candidate;
  }
  if (!storage.GetSetupFolder().empty()) {
    const std::wstring candidate = files::combine_path(storage.GetSetupFolder(), kHtmlayoutName);
    if (IsUsableFile(candidate)) return candidate;
  }
  return {};
}

void LogVersion(const char* what, const std::wstring& name, const std::wstring& path) {
  try {
    const files::file_version version = files::get_version(path);
    log::Info(kSite, fmt::runtime(std::string(what) + " module version: {} - '{}.{}.{}.{}'"), name,
              version.parts[0], version.parts[1], version.parts[2], version.parts[3]);
  } catch (const std::exception&) {
    // An unreadable version only skips the line.
  }
}

bool IsLoaded(HMODULE module) { return module && module != reinterpret_cast<HMODULE>(-1); }

// Proves that the HTML engine loads from `path` and frees it again; the GUI thread loads it itself.
bool ProveHtmlayoutLoads(const std::wstring& path) {
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!IsLoaded(library)) {
    log::Error(kSite, "LoadLibraryEx('{}') has failed with code {}", path,
               FormatErrorCode(static_cast<std::int32_t>(GetLastError())));
    library = LoadLibraryW(path.c_str());
    if (!IsLoaded(library)) {
      log::Error(kSite, "LoadLibrary('{}') has failed with code {}", path,
                 FormatErrorCode(static_cast<std::int32_t>(GetLastError())));
      return false;
    }
  }
  wchar_t loaded[kModulePathLength] = {};
  const DWORD length = GetModuleFileNameW(library, loaded, kModulePathLength);
  if (length > 0 && length < kModulePathLength) {
    const std::wstring loaded_path(loaded, length);
    LogVersion("Loaded", loaded_path, loaded_path);
  }
  FreeLibrary(library);
  return true;
}

// Makes the application's GUI thread (suspended) under this module's framework state; null when the class is
// unknown, is no setup application or its thread cannot be made.
CWinThread* BeginSetupApplication(ISetupGuiApplication** application) {
  CWinThread* thread = AfxBeginThread(CRuntimeClass::FromName(kSetupAppClassName), THREAD_PRIORITY_NORMAL, 0,
                                      CREATE_SUSPENDED);
  if (!thread) return nullptr;
  *application = dynamic_cast<ISetupGuiApplication*>(thread);
  if (!*application) {
    // Never resumed: its InitInstance is not ours to run.
    TerminateThread(thread->m_hThread, 0);
    WaitForSingleObject(thread->m_hThread, INFINITE);
    delete thread;
    return nullptr;
  }
  thread->m_bAutoDelete = FALSE;  // the host deletes it once its thread has ended
  return thread;
}

// Withdraws the application from the readers, then deletes it (its thread has ended).
void DiscardApplication(CWinThread* thread) {
  {
    std::lock_guard guard(g_lock);
    PublishGuiApplication(nullptr, nullptr);
  }
  delete thread;
}

}  // namespace

GuiWizard* GuiWizard::Acquire(HMODULE module, LocalStorage* storage) {
  std::lock_guard lifetime(g_lifetime);
  if (g_wizard) {
    ++g_references;
    return g_wizard;
  }
  if (!module || module == reinterpret_cast<HMODULE>(-1) || !storage) return nullptr;
  auto* host = new GuiWizard(module, storage);
  PublishSetupData(storage);
  PublishModuleInstance(module);
  if (storage->progress) storage->progress->SetStringSource(host);
  {
    std::lock_guard guard(g_lock);
    g_wizard = host;
  }
  g_references = 1;
  return host;
}

bool GuiWizard::Release() {
  std::lock_guard lifetime(g_lifetime);
  if (g_references == 0) return false;
  if (--g_references > 0) return true;
  GuiWizard* host = g_wizard;
  const bool result = host->IsGuiRunning(false) ? host->StopGui() : true;
  if (host->storage_->progress) host->storage_->progress->SetStringSource(nullptr);
  {
    std::lock_guard guard(g_lock);
    g_wizard = nullptr;
  }
  delete host;
  // The string export destroys its short-lived store right after this: no bridge may read it any more.
  PublishSetupData(nullptr);
  return result;
}

GuiWizard::~GuiWizard() = default;

bool GuiWizard::GetHostString(std::uint32_t id, std::wstring& text) {
  std::lock_guard guard(g_lock);
  return g_wizard && g_wizard->GetString(id, text);
}

bool GetSetupErrorString(std::uint32_t code, std::wstring& text) {
  std::lock_guard guard(g_lock);
  return g_wizard && g_wizard->GetErrorString(code, text);
}

bool GuiWizard::StartGui() {
  std::lock_guard lifetime(g_lifetime);
  if (IsGuiRunning(false)) return true;
  const std::wstring path = FindHtmlayout(module_, *storage_);
  if (path.empty()) {
    log::Error(kSite, "Setup gui was not successfully started. HTMLayout.dll was not found.");
    return false;
  }
  LogVersion("Running", kHtmlayoutName, path);
  if (!ProveHtmlayoutLoads(path)) return false;

  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  PublishHtmlayoutPath(path);
  ISetupGuiApplication* application = nullptr;
  CWinThread* thread = nullptr;
  // An application left without a window is not started over.
  if (SharedSetupData() && SharedModuleInstance() && !GuiApplication() &&
      AfxWinInit(module_, nullptr, GetCommandLineW(), SW_SHOWNORMAL)) {
    thread = BeginSetupApplication(&application);
  }
  if (!thread) {
    PublishHtmlayoutPath({});
    log::Error(kSite, "Setup gui was not started.");
    return false;
  }
  thread->ResumeThread();
  {
    std::lock_guard guard(g_lock);
    PublishGuiApplication(thread, application);
  }
  SetEvent(application->StartEvent());
  // A thread that ends first could not make its window: it never sets the ready event.
  const HANDLE ready_or_ended[] = {application->ReadyEvent(), thread->m_hThread};
  if (WaitForMultipleObjects(2, ready_or_ended, FALSE, INFINITE) != WAIT_OBJECT_0) {
    WaitForSingleObject(thread->m_hThread, INFINITE);
    DiscardApplication(thread);
    PublishHtmlayoutPath({});
    AfxWinTerm();
    log::Error(kSite, "Setup gui was not started.");
    return false;
  }
  log::Info(kSite, "Setup gui was successfully started.");
  return true;
}

bool GuiWizard::StopGui() {
  std::lock_guard lifetime(g_lifetime);
  if (!IsGuiRunning(false)) return false;
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CWinThread* thread = GuiApplicationThread();
  ISetupWindowState* window = GuiApplication()->SetupWindow();
  const HWND handle = window ? window->WindowHandle() : nullptr;
  if (!handle) {
    log::Error(kSite, "Setup gui was not stopped.");
    return false;
  }
  if (const HWND modal = window->ModalDialog()) SendMessageW(modal, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageW(handle, kSetupClose, 0, 0);
  WaitForSingleObject(thread->m_hThread, INFINITE);
  PublishHtmlayoutPath({});
  DiscardApplication(thread);
  AfxWinTerm();
  log::Info(kSite, "Setup gui was successfully stopped.");
  return true;
}

bool GuiWizard::IsGuiRunning(bool insist) {
  if (RunningWindowHandle()) return true;
  if (insist) ReportMissingGui();
  return false;
}

HWND GuiWizard::RunningWindow(bool insist) {
  {
    std::lock_guard guard(g_lock);
    if (!g_wizard) return nullptr;
    if (ISetupWindowState* window = RunningSetupWindow()) return window->WindowHandle();
  }
  if (insist) ReportMissingGui();
  return nullptr;
}

HWND GuiWizard::BoxOwner() const {
  const HWND window = RunningWindowHandle();
  return window ? window : GetActiveWindow();
}

}  // namespace plx::mervik
