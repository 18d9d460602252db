// Parses any text as a dotted telemetry event id, the reader of "tolbin::EventId", which an event decoded
// from another process can carry: an id or the parser's error, never a crash; an id written back in dotted
// form parses to the same id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "telemetry/tolbin/translation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each byte pair is one UTF-16 code unit, as the parameter's text is wide.
  std::wstring text;
  for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  plx::tolbin_client::EventType id;
  try {
    id = plx::event_manager::tolbin::ParseEventType(text);
  } catch (const plx::exceptions::error&) {
    return 0;
  }
  if (id.empty()) std::abort();
  std::wstring written;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (id[i] == 0xFFFFFFFFu) std::abort();
    if (i) written += L'.';
    written += std::to_wstring(id[i]);
  }
  if (plx::event_manager::tolbin::ParseEventType(written) != id) std::abort();
  return 0;
}
