// Environment checks of the HTML windows: whether the machine is too weak for page animations (remote
// session, small screen or slow processor) and which known screen reader runs, so that dialogs can drop their
// frameless look.
//
// Thread safety: any thread; the processor speed is read once per process (thread-safe one-time
// initialisation), everything else is read afresh on each call.
#pragma once

#include "platform/windows.h"

// The screen-reader ids of DetectScreenReader.
enum ScreenReaderId : DWORD {
  kNoScreenReader = 0,
  kScreenReaderUnlisted = 1,  // the system reports a reader but the process list cannot be read
  kScreenReaderNvda = 2,
  kScreenReaderJfw = 3,
  kScreenReaderWinEyes = 4,
  kScreenReaderBlwd = 5,
  kScreenReaderPcTalker = 6,
  kScreenReaderBlindows = 7,
  kScreenReaderPcVoz = 8,
  kScreenReaderWinMonitor = 9,
};

// True in a remote session, on a primary screen of 700 pixels height or less, or with a processor of 1 to
// 600 MHz.
bool IsLowPerformanceMachine();

// 0 unless the system's screen-reader flag is exactly 1; then the id of the first running process (in
// snapshot order) whose lower-cased executable name is a known reader, 1 when the process list cannot be
// read, 0 when none matches.
DWORD DetectScreenReader();
