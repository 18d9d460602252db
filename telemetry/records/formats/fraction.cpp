/*
 * Parses a sampling text into a divider and a remainder, keeps the last result in one shared entry
 * and decides from the pair whether a sampling key belongs to the share. An unusable text is
 * reported to callers only as (0, 0), which the selection rule reads as selecting nothing. The
 * comparison of two error entries stands apart from this.
 */
#include "telemetry/records/formats/fraction.h"

#include <cwctype>
#include <memory>
#include <optional>

#include "plx/framework/gpb/tolbin/error_msg.pb.h"
#include "tasks/threading/atomic_shared_ptr.h"
#include "telemetry/client/client_log.h"

namespace plx::tolbin_client {

namespace {

constexpr std::uint32_t kOverflow = 0xFFFFFFFFu;

void SkipBlanks(const wchar_t*& p) {
  while (*p && std::iswspace(*p)) ++p;
}

// A decimal number saturating at the overflow value, which is no number; none when no digit comes first.
std::optional<std::uint32_t> ReadNumber(const wchar_t*& p) {
  if (!std::iswdigit(*p)) return std::nullopt;
  std::uint64_t value = 0;
  for (; std::iswdigit(*p); ++p) {
    value = value * 10 + static_cast<std::uint64_t>(*p - L'0');
    // Clamping at each digit keeps the 64-bit value from wrapping however long the number is,
    // while the loop still consumes all its digits.
    if (value > kOverflow) value = kOverflow;
  }
  if (value == kOverflow) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

struct CachedFraction {
  std::wstring text;
  Fraction fraction;
};

tasklib::atomic_shared_ptr<const CachedFraction>& Cache() {
  static tasklib::atomic_shared_ptr<const CachedFraction> cache;
  return cache;
}

template <class Field>
bool SameField(bool has_a, bool has_b, const Field& a, const Field& b) {
  return has_a == has_b && (!has_a || a == b);
}

}  // namespace

Fraction ParseFraction(const std::wstring& text) {
  if (text.empty()) return {0, 0};
  const wchar_t* p = text.c_str();
  SkipBlanks(p);
  const std::optional<std::uint32_t> divider = ReadNumber(p);
  if (divider) {
    SkipBlanks(p);
    // Whatever follows the divider is ignored unless it is a comma, which is why "1.1" gives (1,
    // 0). For "0" the unsigned subtraction wraps to 4294967295; IsSelectedByFraction decides on
    // the divider before it looks at the remainder.
    if (*p != L',') return {*divider, *divider - 1};
    ++p;
    SkipBlanks(p);
    if (const std::optional<std::uint32_t> remainder = ReadNumber(p)) return {*divider, *remainder};
  }
  ClientLog().error() << "plx::tolbin_client::ParseFraction" << ": Cannot parse value: " << text;
  return {0, 0};
}

Fraction ParseFractionCached(const std::wstring& text) {
  std::shared_ptr<const CachedFraction> cached = Cache().load();
  if (cached && cached->text == text) return cached->fraction;
  // The (0, 0) of an unusable text is cached as well, so its error line is not repeated while the
  // same text stays in the entry.
  auto parsed = std::make_shared<const CachedFraction>(CachedFraction{text, ParseFraction(text)});
  // A lost race leaves the other thread's entry.
  Cache().compare_exchange(cached, parsed);
  return parsed->fraction;
}

bool IsSelectedByFraction(const Fraction& fraction, std::uint64_t sampling_key) {
  const auto [divider, remainder] = fraction;
  // This test must come before the modulo, which would otherwise divide by zero. With (4, 3), key
  // 7 is selected because 7 % 4 is 3, and key 8 is not.
  if (divider < 1) return false;
  if (divider == 1 || remainder >= divider) return true;
  return sampling_key % divider == remainder;
}

bool SameError(const proto::current::ErrorData& a, const proto::current::ErrorData& b) {
  return SameField(a.has_protocol(), b.has_protocol(), a.protocol(), b.protocol()) &&
         SameField(a.has_type(), b.has_type(), a.type(), b.type()) &&
         SameField(a.has_code(), b.has_code(), a.code(), b.code()) &&
         SameField(a.has_message(), b.has_message(), a.message(), b.message());
}

}  // namespace plx::tolbin_client
