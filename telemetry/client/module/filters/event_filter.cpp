#include "telemetry/client/module/filters/event_filter.h"

#include <cwctype>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "telemetry/client/client_log.h"

namespace plx::tolbin_data {

bool EventSpecification::Matches(const tolbin_client::EventType& type) const {
  if (type.size() < numbers.size()) return false;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (type[i] != numbers[i]) return false;
  }
  return wildcard ? type.size() > numbers.size() : type.size() == numbers.size();
}

// One pass over one list text, filling the filter's white or black entries.
class ListParser {
 public:
  ListParser(const std::wstring& text, bool white, EventFilter& filter)
      : text_(text), white_(white), name_(white ? "White list" : "Black list"), filter_(filter) {}

  void Parse() {
    SkipSpace();
    while (true) {
      ParseEntry();
      // After the entry: the end, the next entry, or a character that is logged and skipped.
      while (true) {
        SkipSpace();
        if (at_ >= text_.size()) return;
        if (text_[at_] == L';') {
          ++at_;
          SkipSpace();
          break;
        }
        tolbin_client::ClientLog().error() << name_ << ": unexpected character '"
                                           << strings::to_narrow_utf8(text_.substr(at_, 1)) << "' position " << at_
                                           << "): " << Whole();
        ++at_;
      }
    }
  }

 private:
  // The C library's white space in the classic locale.
  static bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
  bool AtDigit() const { return at_ < text_.size() && text_[at_] >= L'0' && text_[at_] <= L'9'; }
  bool At(wchar_t c) const { return at_ < text_.size() && text_[at_] == c; }
  void SkipSpace() {
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
  }
  std::string Whole() const { return strings::to_narrow_utf8(text_); }

  [[noreturn]] void Fail(const std::string& what, std::size_t position) const {
    throw exceptions::error(exceptions::error_formatted, "Cannot parse {} ({}{}): {}", name_, what, position, Whole());
  }

  std::uint32_t Number() {
    const std::size_t first = at_;
    std::uint64_t value = 0;
    while (AtDigit()) {
      value = value * 10 + static_cast<std::uint64_t>(text_[at_] - L'0');
      // 4294967295 is no number either; later digits only make it larger.
      if (value >= 0xFFFFFFFFull) Fail("too large number at position ", first);
      ++at_;
    }
    return static_cast<std::uint32_t>(value);
  }

  // The number after ":" or ","; the message names ":" for both.
  std::uint32_t NumberAfterSeparator() {
    ++at_;
    SkipSpace();
    if (!AtDigit()) Fail("number expected after ':' at position ", at_);
    return Number();
  }

  void ParseEntry() {
    EventSpecification specification;
    while (AtDigit()) {
      specification.numbers.push_back(Number());
      SkipSpace();
      if (!At(L'.')) break;
      ++at_;
      SkipSpace();
    }
    if (At(L'*')) {
      specification.wildcard = true;
      ++at_;
      SkipSpace();
    }
    Fraction fraction{true, 1, 1};
    if (At(L':')) {
      if (!white_) {
        Fail("only event specification is enabled in black list) at position ", at_ + 1);
      }
      const std::uint32_t divider = NumberAfterSeparator();
      fraction = Fraction{false, static_cast<std::int32_t>(divider), static_cast<std::int32_t>(divider - 1)};
      SkipSpace();
      if (At(L',')) {
        const std::uint32_t remainder = NumberAfterSeparator();
        fraction.remainder = static_cast<std::int32_t>(remainder);
        if (remainder >= divider) {
          tolbin_client::ClientLog().error() << name_ << ": remainder is greater or equal to divider ':' at position "
                                             << at_ << "): " << Whole();
        }
      }
    }
    Store(specification, fraction);
  }

  void Store(EventSpecification& specification, const Fraction& fraction) {
    if (!specification.numbers.empty()) {
      if (white_) {
        filter_.white_.push_back({std::move(specification), fraction});
      } else {
        filter_.black_.push_back({std::move(specification), true});
      }
    } else if (specification.wildcard) {
      if (white_) {
        filter_.default_fraction_ = fraction;
      } else {
        filter_.default_drop_ = true;
      }
    }
  }

  const std::wstring& text_;
  const bool white_;
  const char* name_;
  EventFilter& filter_;
  std::size_t at_ = 0;
};

EventFilter::EventFilter(const std::wstring& white, const std::wstring& black) {
  ListParser(white.empty() ? std::wstring(L"*") : white, true, *this).Parse();
  default_drop_ = false;
  ListParser(black, false, *this).Parse();
}

bool EventFilter::Keeps(const tolbin_client::EventType& type, std::uint64_t sampling_key) const {
  bool black_matched = false;
  for (const BlackEntry& entry : black_) {
    if (!entry.specification.Matches(type)) continue;
    if (entry.drop) return false;
    black_matched = true;
    break;
  }
  if (!black_matched && default_drop_) return false;
  const Fraction* fraction = &default_fraction_;
  for (const WhiteEntry& entry : white_) {
    if (entry.specification.Matches(type)) {
      fraction = &entry.fraction;
      break;
    }
  }
  if (fraction->rule) {
    const bool sampled_type = type.size() >= 3 && type[0] == 1 && type[1] == 11 && type[2] == 1;
    return !sampled_type || (sampling_key & 0xF) == 2;
  }
  if (fraction->divider <= 0) return false;
  if (fraction->divider == 1 || fraction->remainder >= fraction->divider) return true;
  return sampling_key % static_cast<std::uint64_t>(fraction->divider) ==
         static_cast<std::uint64_t>(static_cast<std::int64_t>(fraction->remainder));
}

}  // namespace plx::tolbin_data
