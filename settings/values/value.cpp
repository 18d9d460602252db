/*
 * Converts a Value from the kind it holds into another kind and compares values by means of those
 * conversions. The To methods for bool, integers, wide text, lists and blobs visit the variant,
 * with a branch chosen at compile time for the type held; the integer ones share to_number, which
 * goes on to parse_number, narrow_number or blob_number. ConvertValue picks the To method for a
 * kind given at run time, and Equals builds on it. The conversions are const and return new
 * values, so an error leaves the source as it was.
 */
#include "settings/values/value.h"

#include <limits>
#include <type_traits>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "settings/values/value_lists.h"

namespace plx::settings_lite {

namespace {

constexpr int k_invalid_datatype = 1804;

// Raised for a kind that has no such conversion or a blob of the wrong size, as opposed to
// conversion_failure for content that can't be read or doesn't fit. Being noreturn, it can end a
// branch that otherwise has to return a value.
[[noreturn]] void no_conversion() { throw exceptions::error(k_invalid_datatype); }

template <class T>
constexpr const char* width_name() {
  if constexpr (std::is_same_v<T, std::int32_t>) return "int32";
  if constexpr (std::is_same_v<T, std::int64_t>) return "int64";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "uint32";
  return "uint64";
}

template <class T>
[[noreturn]] void conversion_failure(const std::string& shown, const char* what) {
  throw exceptions::error(("cannot convert value '" + shown + "' to " + width_name<T>() + ": " + what).c_str());
}

constexpr bool is_blank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Base-10 text to T: leading blanks, one sign, digits up to the first non-digit. For unsigned targets a minus
// negates modulo 2^N, as the C library's conversions do.
template <class T>
T parse_number(const std::wstring& text, const std::string& shown) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  // One sign is consumed; in --5 the second one is no digit, so the text ends as a parse error.
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  const std::size_t digits_start = i;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - L'0');
    // Tested before the multiplication, as the product would wrap. With digit 6 the bound is
    // 1844674407370955160, so 18446744073709551616 is caught, while 18446744073709551615 passes.
    // The flag stays set because later wrapped values may look small again.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
    magnitude = magnitude * 10 + digit;
  }
  if (i == digits_start) conversion_failure<T>(shown, "parse error");
  using U = std::make_unsigned_t<T>;
  if constexpr (std::is_signed_v<T>) {
    // A negative number may be one larger in magnitude: for int32 the limit is 2147483648 with a
    // minus and 2147483647 without.
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
    if (overflow || magnitude > limit) conversion_failure<T>(shown, "out of range");
    // Negates as unsigned, because 2147483648 doesn't fit int32 before the minus is applied.
    return negative ? static_cast<T>(U(0) - static_cast<U>(magnitude)) : static_cast<T>(magnitude);
  } else {
    // The range check is on the magnitude, before the minus. As uint32, -4294967295 becomes 1,
    // while -4294967296 is out of range.
    if (overflow || magnitude > std::numeric_limits<T>::max()) conversion_failure<T>(shown, "out of range");
    return negative ? static_cast<T>(U(0) - static_cast<U>(magnitude)) : static_cast<T>(magnitude);
  }
}

// Between integer kinds a number that doesn't fit is an error, with two exceptions: a uint64
// target takes any number, and int32 to uint32 keeps the bits. An int64 of -1 is therefore refused
// as uint32.
template <class T, class S>
T narrow_number(S number) {
  if constexpr (std::is_same_v<T, std::uint64_t>) {
    return static_cast<T>(number);  // sign extension of negative numbers, never an error
  } else if constexpr (std::is_same_v<T, std::uint32_t> && std::is_same_v<S, std::int32_t>) {
    return static_cast<T>(number);  // keeps the 32 bits
  } else {
    bool fits;
    if constexpr (std::is_signed_v<S> == std::is_signed_v<T>) {
      fits = number >= std::numeric_limits<T>::min() && number <= std::numeric_limits<T>::max();
    } else if constexpr (std::is_signed_v<S>) {
      // The sign is tested before the cast, which would turn a negative number into a large
      // positive one.
      fits = number >= 0 && static_cast<std::make_unsigned_t<S>>(number) <= std::numeric_limits<T>::max();
    } else {
      fits = number <= static_cast<std::make_unsigned_t<T>>(std::numeric_limits<T>::max());
    }
    if (!fits) conversion_failure<T>(std::to_string(number), "narrowing error");
    return static_cast<T>(number);
  }
}

template <class T>
T blob_number(const Blob& bytes) {
  // No widening: four bytes don't convert to a 64-bit number.
  if (bytes.size() != sizeof(T)) no_conversion();
  std::make_unsigned_t<T> number = 0;
  // Starts at the last byte, the highest one: 78 56 34 12 grows from 0x12 to 0x1234 and ends as
  // 0x12345678, whatever the byte order of the machine.
  for (std::size_t i = sizeof(T); i-- > 0;) number = static_cast<decltype(number)>((number << 8) | bytes[i]);
  return static_cast<T>(number);
}

template <class T>
T to_number(const ValueVariant& value) {
  return std::visit(
      [](const auto& content) -> T {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, bool>) {
          return content ? 1 : 0;
        } else if constexpr (std::is_integral_v<C>) {
          return narrow_number<T>(content);
        } else if constexpr (std::is_same_v<C, std::string>) {
          return parse_number<T>(strings::FromUtf8(content.data(), content.size()), content);
        } else if constexpr (std::is_same_v<C, std::wstring>) {
          return parse_number<T>(content, strings::ToUtf8(content));
        } else if constexpr (std::is_same_v<C, Blob>) {
          return blob_number<T>(content);
        } else {
          no_conversion();
        }
      },
      value);
}

bool text_to_bool(const std::wstring& text, const std::string& shown) {
  if (text == L"1") return true;
  if (text == L"0") return false;
  // Folds A to Z in the text only, so word must be given in lower case. The locale plays no part.
  const auto same = [&text](std::wstring_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const wchar_t c = text[i] >= L'A' && text[i] <= L'Z' ? static_cast<wchar_t>(text[i] + 32) : text[i];
      if (c != word[i]) return false;
    }
    return true;
  };
  if (same(L"true")) return true;
  if (same(L"false")) return false;
  throw exceptions::error(("cannot convert value '" + shown + "' to bool: parse error").c_str());
}

// Works on the unsigned type so that the shifts bring in zeros; int32 5 becomes 05 00 00 00.
template <class T>
void append_little_endian(Blob& out, T number) {
  auto bits = static_cast<std::make_unsigned_t<T>>(number);
  for (std::size_t i = 0; i < sizeof(T); ++i, bits = static_cast<decltype(bits)>(bits >> 8)) {
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
  }
}

}  // namespace

bool Value::ToBool() const {
  return std::visit(
      [](const auto& content) -> bool {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, bool>) {
          return content;
        } else if constexpr (std::is_integral_v<C>) {
          return content != 0;
        } else if constexpr (std::is_same_v<C, std::string>) {
          return text_to_bool(strings::FromUtf8(content.data(), content.size()), content);
        } else if constexpr (std::is_same_v<C, std::wstring>) {
          return text_to_bool(content, strings::ToUtf8(content));
        } else if constexpr (std::is_same_v<C, Blob>) {
          if (content.size() != 1) no_conversion();
          return content[0] != 0;
        } else {
          no_conversion();
        }
      },
      value);
}

std::int32_t Value::ToInt32() const { return to_number<std::int32_t>(value); }
std::int64_t Value::ToInt64() const { return to_number<std::int64_t>(value); }
std::uint32_t Value::ToUInt32() const { return to_number<std::uint32_t>(value); }
std::uint64_t Value::ToUInt64() const { return to_number<std::uint64_t>(value); }

std::wstring Value::ToWString() const {
  return std::visit(
      [](const auto& content) -> std::wstring {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, bool>) {
          return content ? L"1" : L"0";
        } else if constexpr (std::is_integral_v<C>) {
          return std::to_wstring(content);
        } else if constexpr (std::is_same_v<C, std::string>) {
          return strings::FromUtf8(content.data(), content.size());
        } else if constexpr (std::is_same_v<C, std::wstring>) {
          return content;
        } else if constexpr (std::is_same_v<C, WStringList>) {
          return JoinEscapedList(content);
        } else if constexpr (std::is_same_v<C, Blob>) {
          return platform::from_utf16le(content);
        } else {
          no_conversion();
        }
      },
      value);
}

// Narrow text and blob bytes come back unchanged, so the result need not be valid UTF-8. They have
// to be handled first: through ToWString a blob would be decoded as UTF-16.
std::string Value::ToString() const {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* bytes = std::get_if<Blob>(&value)) return std::string(bytes->begin(), bytes->end());
  return strings::ToUtf8(ToWString());
}

WStringList Value::ToWStringList() const {
  return std::visit(
      [](const auto& content) -> WStringList {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, std::string>) {
          return ParseEscapedList(strings::FromUtf8(content.data(), content.size()));
        } else if constexpr (std::is_same_v<C, std::wstring>) {
          return ParseEscapedList(content);
        } else if constexpr (std::is_same_v<C, WStringList>) {
          return content;
        } else if constexpr (std::is_same_v<C, Blob>) {
          return ListFromBytes(content.data(), content.size());
        } else {
          no_conversion();
        }
      },
      value);
}

Blob Value::ToBlob() const {
  return std::visit(
      [](const auto& content) -> Blob {
        using C = std::decay_t<decltype(content)>;
        Blob out;
        // append_little_endian can't take a bool, as make_unsigned isn't defined for it, so bool
        // has to be picked out before the integral branch.
        if constexpr (std::is_same_v<C, bool>) {
          out.push_back(content ? 1 : 0);
        } else if constexpr (std::is_integral_v<C>) {
          append_little_endian(out, content);
        } else if constexpr (std::is_same_v<C, std::string>) {
          out.assign(content.begin(), content.end());
        } else if constexpr (std::is_same_v<C, std::wstring>) {
          out = platform::to_utf16le(content);
        } else if constexpr (std::is_same_v<C, WStringList>) {
          out = ListToBytes(content);
        } else if constexpr (std::is_same_v<C, Blob>) {
          out = content;
        } else {
          no_conversion();
        }
        return out;
      },
      value);
}

Value ConvertValue(const Value& value, std::size_t kind) {
  // std::visit on such a variant throws std::bad_variant_access, which Equals doesn't catch; this
  // check makes it a framework error.
  if (value.value.valueless_by_exception()) no_conversion();
  // A copy of the same kind keeps isDefault; the converted values below are built anew and don't
  // take it over.
  if (value.Kind() == kind) return value;
  switch (kind) {
    case BoolKind: return Value(value.ToBool());
    case Int32Kind: return Value(value.ToInt32());
    case Int64Kind: return Value(value.ToInt64());
    case UInt32Kind: return Value(value.ToUInt32());
    case UInt64Kind: return Value(value.ToUInt64());
    case StringKind: return Value(value.ToString());
    case WStringKind: return Value(value.ToWString());
    case WStringListKind: return Value(value.ToWStringList());
    case BlobKind: return Value(value.ToBlob());
    default: no_conversion();
  }
}

// The kind of the left side decides: other is converted to it and then the variants are compared,
// without isDefault. Nothing else converts to the empty kind, so that case is settled first.
bool Value::Equals(const Value& other) const {
  if (IsEmpty()) return other.IsEmpty();
  try {
    return ConvertValue(other, Kind()).value == value;
  } catch (const exceptions::error&) {
    return false;
  }
}

const char* KindLabel(std::size_t kind) noexcept {
  // The position is the kind number, so a new kind has to be entered at its own index. A number
  // past the end, such as std::variant_npos, is named valueless.
  static constexpr const char* labels[] = {"empty",    "bool",   "int32_t", "int64_t",      "uint32_t",
                                           "uint64_t", "string", "wstring", "wstring_list", "blob"};
  return kind < std::size(labels) ? labels[kind] : "valueless";
}

// kind is the one asked for, not the one held.
void Value::throw_wrong_type(std::size_t kind) {
  throw exceptions::error(exceptions::error_formatted, "value doesn't contain required type {}", KindLabel(kind));
}

}  // namespace plx::settings_lite
