// The setup GUI's host, one per process and reference-counted: it holds the engine module's base (whose
// string tables and pages it reads) and the run's local storage, and turns string ids into texts. The
// window itself needs "HTMLayout.dll", which this build does not carry: StartGui fails and no setup window
// ever exists; a test hook lets StartGui succeed without one.
//
// Threading: Acquire and Release may be called from any thread (one process-wide lock); LoadString and
// GetString read only the module's resources.
#pragma once

#include <cstdint>
#include <string>

#include "engine/progress/progress_interface.h"
#include "platform/base/types.h"

class LocalStorage;

namespace plx::offering {
class ProductManager;
}  // namespace plx::offering

namespace plx::mervik {

class GuiWizard : public IPmGuiConnector {
 public:
  // The process-wide host, created on the first call (with `module` and `storage`) or referenced again;
  // null when it cannot be created. While it exists it is the string source of the storage's progress hub.
  static GuiWizard* Acquire(HMODULE module, LocalStorage* storage);
  // Drops one reference; the last one destroys the host.
  static void Release();

  // String `id` in `language`, else in 1033, into `buffer` of *size characters (terminator included);
  // without a buffer, *size becomes the needed size. False when the string exists in neither language or
  // the buffer is too small (then *size is the needed size).
  bool LoadString(std::uint32_t id, wchar_t* buffer, std::uint32_t* size, std::uint16_t language);
  bool GetString(std::uint32_t id, std::wstring& text) override;
  // GetString of the process-wide host, looked at under the process-wide lock; false while none exists.
  static bool GetHostString(std::uint32_t id, std::wstring& text);
  // The text of a setup result code: 0xA001 → 10045, 0xA002 → 10046, 0xA004 → 10078, 0xA105 → 10034,
  // 0xA106 and 0xA107 → 10043, 0xA108 → 10044, 0xA109 → 10036, 0xA10A → 10112, any other → 10042.
  bool GetErrorString(std::uint32_t code, std::wstring& text);

  // Loads the GUI library and starts the GUI thread; false when the library cannot be loaded.
  bool StartGui();
  // Tests: with `succeed`, StartGui succeeds without loading the library or showing a window (message boxes
  // stay the system's recorded ones). Set before the run starts, cleared after.
  static void SetStartGuiSucceedsForTests(bool succeed);
  void StopGui();
  // True when the setup window exists; with `insist`, a missing window is logged and reported in an error
  // box.
  bool IsGuiRunning(bool insist);
  // The setup window of the process-wide host, for callers on other threads: null when no host exists (no
  // box then) or the host has no window (with `insist`, logged and boxed as IsGuiRunning does). The host is
  // only looked at under the process-wide lock, so a host released meanwhile is never touched.
  static HWND RunningWindow(bool insist);
  // Tests: a window that stands in for the setup window while set (null: none again).
  static void SetWindowForTests(HWND window);

  // A message box of `type` (MB_* flags) with texts given as string ids of the module or as texts. The
  // answer in the host's codes: 1 cancel, 4 yes, 5 no, 7 retry, 8 ignore, 0 any other.
  int MessageBox(std::uint32_t caption_id, std::uint32_t text_id, unsigned type);
  int MessageBox(const std::wstring& caption, const std::wstring& text, unsigned type);


  // The GUI flows: each shows its pages and calls the engine's wizard operations; the outcome is 3 done, 2
  // cancelled, anything else failed. They come with the setup window and fail with 50 until then.
  int RunInstall();
  int RunClear();
  int RunSfxSetupUpdate();
  int RunUpdateWithoutConsent();
  int RunRepairWithoutConsent();
  int RunChangeInteractive();
  int RunUpdate();
  int RunRepair();
  int RunUninstall();
  int RunControlPanel();
  int RunChange();
  int RunDefinitionsUpdate();
  int RunFinishing();
  // Decides the offers of a silent installation, `forced` naming the offers to take (null: none named).
  int ApplySilentOffers(plx::offering::ProductManager* offers, const wchar_t* forced);
  // Downloads and runs the accepted offered products one after the other, spreading `share` of the
  // progress over them. They are shown and accepted in the setup window: until it exists none is run
  // (false).
  bool InstallOfferedProducts(std::uint32_t share);

  HMODULE module() const { return module_; }
  LocalStorage* storage() const { return storage_; }
  std::uint16_t language = 1033;

 private:
  GuiWizard(HMODULE module, LocalStorage* storage) : module_(module), storage_(storage) {}
  ~GuiWizard() override = default;

  HMODULE module_;
  LocalStorage* storage_;
  HMODULE gui_library_ = nullptr;
};

// The setup text of a result code through the process-wide host (GuiWizard::GetErrorString); false while no
// host exists or the string has no text.
bool GetSetupErrorString(std::uint32_t code, std::wstring& text);

}  // namespace plx::mervik
