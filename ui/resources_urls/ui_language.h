// The process-wide UI language and the flag that says the setup hosts the framework. The setup application
// sets both once at start-up, before any window exists; everything else only reads them.
//
// Thread safety: written once on the GUI thread before other threads read; plain loads and stores otherwise.
#pragma once

#include <atomic>
#include <cstdint>

// The UI language id (1033 until the application sets the setup's language).
extern std::atomic<std::uint16_t> UiLanguageId;

// While set, text lookups use the fixed UI language and the dialogs keep no persistent window state.
extern std::atomic<bool> SetupHostedFlag;
