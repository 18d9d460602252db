// The printf-style formatter of wide_format.h: each specification is prepared, then formatted alone by the C
// library with its one argument, so that the rewritten specification and the converted text go together.
#include "framework/strings/wide_format.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/base/native.h"

namespace plx::strings {

namespace {

using kind = printf_argument::kind;

// The argument cursor; nothing once the arguments are used up.
class cursor {
 public:
  explicit cursor(std::span<const printf_argument> arguments) : arguments_(arguments) {}
  const printf_argument* next() { return next_ < arguments_.size() ? &arguments_[next_++] : nullptr; }

 private:
  std::span<const printf_argument> arguments_;
  std::size_t next_ = 0;
};

// What a failed specification ends the whole call with.
struct format_failure {};

template <class T>
void append_formatted(std::string& out, const std::string& spec, T value) {
  const int needed = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (needed < 0) throw format_failure{};
  if (needed == 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(needed) + 1);
  std::snprintf(out.data() + at, static_cast<std::size_t>(needed) + 1, spec.c_str(), value);
  out.resize(at + static_cast<std::size_t>(needed));
}

bool is_integer(const printf_argument& a) {
  return a.type == kind::signed_integer || a.type == kind::unsigned_integer || a.type == kind::wide_character;
}

// An int argument of "*".
int star_value(cursor& arguments) {
  const printf_argument* a = arguments.next();
  if (!a || !is_integer(*a)) throw format_failure{};
  return static_cast<int>(static_cast<std::int32_t>(a->integer));
}

// The length modifier at `p`, longest first; empty when there is none.
std::string_view length_modifier(const char* p) {
  for (const char* m : {"I64", "I32", "hh", "ll", "I", "h", "l", "L", "j", "z", "t", "w"}) {
    if (std::strncmp(p, m, std::strlen(m)) == 0) return m;
  }
  return {};
}

// An integer conversion: 64 bits with "ll", "j" and "I64", else the 32 bits of the slot, then what "h" and
// "hh" keep; formatted through "ll" whatever the modifier was.
void append_integer(std::string& out, const std::string& head, std::string_view modifier, char letter,
                    const printf_argument& a) {
  if (!is_integer(a) && a.type != kind::pointer) throw format_failure{};
  const std::uint64_t bits = a.type == kind::pointer ? reinterpret_cast<std::uintptr_t>(a.pointer)
                                                     : static_cast<std::uint64_t>(a.integer);
  const bool wide = modifier == "ll" || modifier == "j" || modifier == "I64";
  const bool is_signed = letter == 'd' || letter == 'i';
  const std::string spec = head + "ll" + letter;
  if (is_signed) {
    long long value = wide ? static_cast<long long>(bits) : static_cast<std::int32_t>(bits);
    if (modifier == "h") value = static_cast<short>(value);
    if (modifier == "hh") value = static_cast<signed char>(value);
    append_formatted(out, spec, value);
  } else {
    unsigned long long value = wide ? bits : static_cast<std::uint32_t>(bits);
    if (modifier == "h") value = static_cast<unsigned short>(value);
    if (modifier == "hh") value = static_cast<unsigned char>(value);
    append_formatted(out, spec, value);
  }
}

// A text conversion ("s", "S", "c", "C", "Z"): wide text becomes UTF-8 under a narrow "%s"; a null wide or
// counted string keeps its specification and pointer.
void append_text(std::string& out, const std::string& head, std::string_view modifier, char letter,
                 const printf_argument& a) {
  const bool character = letter == 'c' || letter == 'C';
  if (character) {
    if (!is_integer(a)) throw format_failure{};
    const bool wide = letter == 'C' || modifier == "l" || modifier == "w" || a.type == kind::wide_character;
    if (!wide) {
      append_formatted(out, head + 'c', static_cast<int>(static_cast<unsigned char>(a.integer)));
      return;
    }
    const wchar_t one = static_cast<wchar_t>(a.integer);
    append_formatted(out, head + 's', to_narrow(&one, 1, CP_UTF8).c_str());
    return;
  }
  switch (a.type) {
    case kind::narrow_text:
      append_formatted(out, head + 's', static_cast<const char*>(a.pointer));
      return;
    case kind::wide_text: {
      const auto* text = static_cast<const wchar_t*>(a.pointer);
      if (!text) {
        // Handed on unchanged, in this platform's spelling of a wide string.
        append_formatted(out, head + "ls", text);
        return;
      }
      append_formatted(out, head + 's', to_narrow(text, whole_text, CP_UTF8).c_str());
      return;
    }
    case kind::counted_wide_text: {
      const auto* counted = static_cast<const UNICODE_STRING*>(a.pointer);
      if (!counted) {
        // The C library knows no "%wZ": its null text stands.
        append_formatted(out, head + 's', static_cast<const char*>(nullptr));
        return;
      }
      const std::size_t length = counted->Length / sizeof(wchar_t);
      append_formatted(out, head + 's', to_narrow(counted->Buffer, length, CP_UTF8).c_str());
      return;
    }
    default:
      throw format_failure{};
  }
}

}  // namespace

std::string FormatV(const char* format, std::span<const printf_argument> argument_list) {
  if (!format) return {};
  cursor arguments(argument_list);
  std::string out;
  try {
    for (const char* p = format; *p;) {
      if (*p != '%') {
        const char* next = std::strchr(p, '%');
        const std::size_t count = next ? static_cast<std::size_t>(next - p) : std::strlen(p);
        out.append(p, count);
        p += count;
        continue;
      }
      const char* start = p++;
      if (*p == '%') {
        out += '%';
        ++p;
        continue;
      }
      // The specification without its length modifier and letter, a "*" replaced by its value.
      std::string head = "%";
      while (*p && std::strchr("-+ #0", *p)) head += *p++;
      if (*p == '*') {
        head += std::to_string(star_value(arguments));
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') head += *p++;
      }
      if (*p == '.') {
        ++p;
        if (*p == '*') {
          const int precision = star_value(arguments);
          // A negative precision counts as none.
          if (precision >= 0) head += "." + std::to_string(precision);
          ++p;
        } else {
          head += '.';
          while (*p >= '0' && *p <= '9') head += *p++;
        }
      }
      const std::string_view modifier = length_modifier(p);
      p += modifier.size();
      const char letter = *p;
      if (letter == '\0') {
        // A specification cut off by the end of the format is the C library's affair: it stays as text.
        out += start;
        break;
      }
      ++p;
      if (letter == 'n') throw format_failure{};
      const printf_argument* a = arguments.next();
      if (!a) throw format_failure{};
      if (std::strchr("aAeEfFgG", letter)) {
        if (a->type != kind::floating) throw format_failure{};
        append_formatted(out, head + letter, a->floating);
      } else if (std::strchr("diouxX", letter)) {
        append_integer(out, head, modifier, letter, *a);
      } else if (letter == 'p') {
        if (a->type != kind::pointer) throw format_failure{};
        append_formatted(out, head + 'p', a->pointer);
      } else if (std::strchr("sScCZ", letter)) {
        append_text(out, head, modifier, letter, *a);
      } else {
        // An unknown letter takes its argument; the specification stays as text.
        out.append(start, static_cast<std::size_t>(p - start));
      }
    }
  } catch (const format_failure&) {
    return {};
  }
  return out;
}

}  // namespace plx::strings
