// Small window utilities of the HTML UI framework: the side of the primary screen that holds the taskbar
// (toasters slide in from it) and the system DPI, resolved once per process, by which sizes given in
// device-independent pixels are scaled.
//
// Thread safety: any thread. The placement is computed anew on each call; the DPI's lazy resolution is
// thread-safe.
#pragma once

#include <cstdint>

#include "platform/windows.h"

namespace plx::common_ui {

// The side of the primary screen that holds the taskbar; `Bottom` also when nothing can be determined.
enum class TaskBarPlacement : std::int32_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

class WindowUtils {
 public:
  // The shell's taskbar edge when it answers one of the four; else the taskbar's rectangle against its
  // monitor, then the work area against the monitor; else `Bottom`. Never fails.
  static TaskBarPlacement GetTaskBarPlacement();
  // GetDpiForSystem's answer when user32 has it, else the screen's LOGPIXELSX when it lies in 48..480,
  // else 96 (with a warning for a value out of range). Never fails.
  static UINT GetSystemDpi();
};

}  // namespace plx::common_ui
