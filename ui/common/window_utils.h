// Small window utilities of the HTML UI framework: the system DPI, resolved once per process, by which sizes
// given in device-independent pixels are scaled.
//
// Thread safety: any thread; the lazy resolution is thread-safe.
#pragma once

#include "platform/windows.h"

namespace plx::common_ui {

class WindowUtils {
 public:
  // GetDpiForSystem's answer when user32 has it, else the screen's LOGPIXELSX when it lies in 48..480,
  // else 96 (with a warning for a value out of range). Never fails.
  static UINT GetSystemDpi();
};

}  // namespace plx::common_ui
