// Fuzz target: the shutdown blocker program's command lines over arbitrary text, split as the program splits
// its own. Nothing may fault; the texts stay inside their buffers, no delay reaches the infinite wait, and a
// notification finds no tray window on the fuzzer's machine, so nothing is posted.
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>

#include "shutdownblock/haltrun_actions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto root = std::filesystem::temp_directory_path() / "haltrun_command_fuzz_machine";
  setenv("DORAD_MACHINE_ROOT", root.c_str(), 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring line = L"haltrun.exe ";
  for (std::size_t i = 0; i < size; ++i) line += static_cast<wchar_t>(data[i] ? data[i] : L' ');
  int count = 0;
  LPWSTR* elements = CommandLineToArgvW(line.c_str(), &count);
  if (!elements) return 0;
  static plx::haltrun::command c;
  plx::haltrun::parse_command(count, elements, c);
  switch (c.kind) {
    case plx::haltrun::command_kind::notify_ui:
      if (plx::haltrun::notify_ui(c)) std::abort();
      break;
    case plx::haltrun::command_kind::refresh_desktop:
      if (c.delay_ms == INFINITE) std::abort();
      break;
    case plx::haltrun::command_kind::blocker:
      if (wcsnlen(c.title, plx::haltrun::k_text_chars) >= plx::haltrun::k_text_chars ||
          wcsnlen(c.reason, plx::haltrun::k_text_chars) >= plx::haltrun::k_text_chars) {
        std::abort();
      }
      break;
    case plx::haltrun::command_kind::none:
      break;
  }
  LocalFree(elements);
  return 0;
}
