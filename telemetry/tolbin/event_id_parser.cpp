// The dotted event-id parser of translation.h, on its own for the fuzz target.
#include "framework/exceptions/exceptions.h"
#include "telemetry/tolbin/translation.h"

namespace plx::event_manager::tolbin {

namespace {

constexpr std::uint32_t kTooBig = 0xFFFFFFFFu;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

tolbin_client::EventType ParseEventType(const std::wstring& text) {
  tolbin_client::EventType id;
  std::size_t at = 0;
  for (;;) {
    if (at >= text.size() || !IsDigit(text[at])) {
      throw exceptions::error(-1, "Cannot parse event type (number expected).");
    }
    // An overflowing number saturates at the refused value, as an unsigned 32-bit reader does.
    std::uint64_t value = 0;
    while (at < text.size() && IsDigit(text[at])) {
      if (value < kTooBig) value = value * 10 + static_cast<std::uint64_t>(text[at] - L'0');
      ++at;
    }
    if (value >= kTooBig) throw exceptions::error(-1, "Cannot parse event type (number is too big).");
    id.push_back(static_cast<std::uint32_t>(value));
    if (at == text.size()) return id;
    if (text[at] != L'.') throw exceptions::error(-1, "Cannot parse event type ('.' expected).");
    ++at;
  }
}

}  // namespace plx::event_manager::tolbin
