// What the engine module makes when it loads, before any export runs, and undoes when it unloads: the two
// window messages of the machine (the in-window-procedure handling message with its random cookie, and the
// shell's taskbar-button message), the module's own path and folder, and the registration of the product
// settings plug-in's load function. The constant tables of the other subsystems sit beside their readers
// (the statistics keys in telemetry/, the browser table in products/browser_codes/, the path patterns in
// base/files_wrapper/) and are built by the same load.
//
// Threading: built and destroyed on the thread that loads and unloads the module (under the loader lock);
// read-only in between, from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "remote/corvil/sync/service_host.h"

namespace plx::mervik {

inline constexpr const wchar_t* kInWndProcMessageName =
    L"InWndProcHandlingManager-F11114B9-D845-458F-828D-30B1800AA4EA";
inline constexpr const wchar_t* kTaskbarButtonMessageName = L"TaskbarButtonCreated";
// The setting that names the remote-configuration service's built-in default host.
inline constexpr const wchar_t* kRemoteConfigurationHostPath = corvilsync::kDefaultServiceHostPath;

class LoadTimeTables {
 public:
  // `module` is the module whose path is recorded (the engine module).
  explicit LoadTimeTables(HMODULE module);
  // The plug-in's entries go with the module's exit actions, not with the tables.
  ~LoadTimeTables();
  LoadTimeTables(const LoadTimeTables&) = delete;
  LoadTimeTables& operator=(const LoadTimeTables&) = delete;

  UINT in_window_procedure_message() const { return in_window_procedure_message_; }
  // Sent as wParam with the message; the window procedure acts only when both match.
  std::uint32_t in_window_procedure_cookie() const { return in_window_procedure_cookie_; }
  UINT taskbar_button_message() const { return taskbar_button_message_; }
  // At most 31,999 characters; the folder is the text before the last '\' or '/', empty without one.
  const std::wstring& module_path() const { return module_path_; }
  const std::wstring& module_folder() const { return module_folder_; }

 private:
  UINT in_window_procedure_message_ = 0;
  std::uint32_t in_window_procedure_cookie_ = 0;
  UINT taskbar_button_message_ = 0;
  std::wstring module_path_;
  std::wstring module_folder_;
};

// The engine module's tables between its load and its unload; null outside that time.
const LoadTimeTables* EngineLoadTimeTables();

}  // namespace plx::mervik
