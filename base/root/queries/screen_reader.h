// Whether a known screen reader runs on the machine, so that the setup's interface can adapt to it.
//
// Thread safety: may be called from any thread.
#pragma once

#include "platform/base/types.h"

namespace plx::root {

// Codes of DetectScreenReader; above 1 a screen reader runs.
enum ScreenReader : DWORD {
  NoScreenReader = 0,
  ScreenReaderUnknown = 1,  // the process list could not be read
  ScreenReaderNarrator = 2,
  ScreenReaderJaws = 3,
  ScreenReaderWindowEyes = 4,
  ScreenReaderBlwd = 5,
  ScreenReaderPcTalker = 6,
  ScreenReaderBlindows = 7,
  ScreenReaderPcVoz = 8,
  ScreenReaderWinMonitor = 9,
  ScreenReaderNvda = 10,
};

// 0 with `*code` set to the reader whose process comes last in the process list (0 when none runs), or the
// error of the process snapshot with `*code` left at 1. `code` may be null.
DWORD DetectScreenReader(DWORD* code);

}  // namespace plx::root
