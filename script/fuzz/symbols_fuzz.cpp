// Fuzz target: the symbol expander over arbitrary text with a small table, the arithmetic function included.
// The functions that read the machine (registry, settings, command line, metrics) are left out of the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/symbols/sym_hlp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::repository;
  const std::wstring text = std::wstring(data, data + size);
  for (const wchar_t* reading : {L"REG[", L"PROPERTY[", L"CMDLINE[", L"GSM["}) {
    if (text.find(reading) != std::wstring::npos) return 0;
  }
  SymHlp symbols;
  symbols.SetSymbol(L"%%", L"%", kSymbolText);
  symbols.SetSymbol(L"%P%", L"C:\\Folder", kSymbolPath);
  symbols.SetSymbol(L"%T%", L"%P%[]%", kSymbolText);
  std::size_t position = 0;
  std::wstring expanded = text;
  const bool ok = symbols.Expand(false, position, expanded);
  // A text without a percent sign has nothing to expand.
  if (text.find(L'%') == std::wstring::npos && (!ok || expanded != text)) std::abort();
  symbols.ExpandPath(text, L"name.ini");
  return 0;
}
