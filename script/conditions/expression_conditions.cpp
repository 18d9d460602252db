/*
 * Evaluates script-written values after expanding their symbols, so each evaluation sees the
 * current symbol values. An expression goes from expanded text to postfix form to a single result,
 * which must be a boolean or an integer. A comparison picks its mode in a fixed order: versions if
 * the type asks for them, numbers if both operands start with one, otherwise texts. The comparison
 * classes differ only in the operator they hand to Compare, which Apply finally carries out.
 */
#include "script/conditions/expression_conditions.h"

#include <array>
#include <cstdint>
#include <cwchar>
#include <cwctype>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "script/expressions/expression.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repcond", "7E10B4A3", line); }

// A decimal 64-bit number as "%I64d" reads it: blanks skipped, an optional sign, at least one digit; digits
// past the range wrap.
bool ReadInteger(const std::wstring& text, std::int64_t& value) {
  // Text after the digits is ignored: "  -42x" skips two blanks, notes the sign, collects 42 and
  // yields -42.
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  // Unsigned arithmetic makes wrapping well defined and lets the most negative 64-bit number be
  // read exactly.
  std::uint64_t n = 0;
  const std::size_t from = i;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) n = n * 10 + static_cast<unsigned>(text[i] - L'0');
  // Without a digit the caller's value is left unchanged, so the result must be checked before
  // using it.
  if (i == from) return false;
  value = static_cast<std::int64_t>(negative ? 0 - n : n);
  return true;
}

// "%hu.%hu.%hu.%hu": the parts read until the first that cannot be read; the rest stay 0.
std::array<std::uint16_t, 4> ReadVersion(const std::wstring& text) {
  // Zero-filled, so missing parts count as 0: "10.0.19041" gives 10, 0, 19041, 0 and "6.x.3" gives
  // 6, 0, 0, 0, because reading ends at the "x".
  std::array<std::uint16_t, 4> parts{};
  std::size_t i = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (k > 0) {
      // The dot must directly follow the previous digits; "10 .1" keeps only the 10.
      if (i >= text.size() || text[i] != L'.') break;
      ++i;
    }
    std::int64_t n = 0;
    std::size_t j = i;
    while (j < text.size() && std::iswspace(text[j])) ++j;
    bool negative = false;
    if (j < text.size() && (text[j] == L'-' || text[j] == L'+')) negative = text[j++] == L'-';
    const std::size_t digits = j;
    for (; j < text.size() && text[j] >= L'0' && text[j] <= L'9'; ++j) n = n * 10 + (text[j] - L'0') % 65536;
    if (j == digits) break;
    // Keeps the low 16 bits, so a part of 65537 becomes 1.
    parts[k] = static_cast<std::uint16_t>(negative ? -n : n);
    i = j;
  }
  return parts;
}

// Arrays compare part by part from the left, so 9.9 is less than 10.0; texts compare by character
// code and case matters. Any kind other than the first three is treated as "!=".
template <class T>
bool Apply(const wchar_t* kind, const T& l, const T& r) {
  if (std::wcscmp(kind, L"<") == 0) return l < r;
  if (std::wcscmp(kind, L">") == 0) return l > r;
  if (std::wcscmp(kind, L"==") == 0) return l == r;
  return l != r;
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  const std::size_t n = std::wcslen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

}  // namespace

void ConditionExpression::Load(pugi::xml_node element, ConditionContext&) {
  const std::optional<std::wstring> text = xml::Attribute(element, L"value");
  if (!text) {
    throw exceptions::error(exceptions::error_formatted, -1, "'{}' element does not include valid 'value' attribute!",
                            "expression");
  }
  value = *text;
}

void ConditionExpression::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  xml::AppendAttribute(element, L"value", value);
}

bool ConditionExpression::Evaluate(ConditionContext& context) {
  const std::wstring text = context.mSymbols.ExpandPath(value);
  const std::wstring name = kName;
  std::vector<ExpressionValue> postfix;
  if (!ExpressionParser::ToPostfix(text, postfix)) {
    // On failure the parser's message is taken from the first entry, so this relies on ToPostfix
    // leaving at least one there.
    log::Error(Site(__LINE__), L"{}: {}", name, postfix.front().text);
    return false;
  }
  ExpressionValue result;
  if (!ExpressionEvaluator::Evaluate(postfix, {}, result)) {
    log::Error(Site(__LINE__), L"{}: {} in '{}'", name, result.text, text);
    return false;
  }
  if (result.kind == kBoolean || result.kind == kInteger) {
    log::Debug(Site(__LINE__), L"{}: '{}' resolved to {}", name, text, result.ToText());
    // Any integer except 0 counts as true, negative ones included.
    return result.kind == kBoolean ? result.boolean : result.integer != 0;
  }
  log::Error(Site(__LINE__), L"{}: the expression '{}' result is not type of boolean or int64!", name, text);
  return false;
}

// Both required attributes are read into locals first, so a missing one raises before any field
// has changed.
void ConditionCompare::Load(pugi::xml_node element, ConditionContext&) {
  std::optional<std::wstring> l = xml::Attribute(element, L"left");
  if (!l) throw exceptions::error(-1, "ConditionNumbersCompare: 'left' attribute is not defined!");
  std::optional<std::wstring> r = xml::Attribute(element, L"right");
  if (!r) throw exceptions::error(-1, "ConditionNumbersCompare: 'right' attribute is not defined!");
  left = *l;
  right = *r;
  offset = xml::Attribute(element, L"offset").value_or(std::wstring());
  type = xml::Attribute(element, L"type").value_or(std::wstring());
}

void ConditionCompare::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  xml::AppendAttribute(element, L"left", left);
  xml::AppendAttribute(element, L"right", right);
  if (!offset.empty()) xml::AppendAttribute(element, L"offset", offset);
  if (!type.empty()) xml::AppendAttribute(element, L"type", type);
}

bool ConditionCompare::Compare(ConditionContext& context, const wchar_t* kind) {
  const std::wstring l = context.mSymbols.ExpandPath(left);
  const std::wstring r = context.mSymbols.ExpandPath(right);
  const std::wstring o = context.mSymbols.ExpandPath(offset);
  // The offset plays no part in a version comparison. Without this type, "1.5" and "1.7" would
  // both read as the number 1 and compare equal.
  if (EqualsNoCase(type, L"version")) return Apply(kind, ReadVersion(l), ReadVersion(r));
  const std::wstring name = GetName();
  std::int64_t a = 0, b = 0;
  if (ReadInteger(l, a) && ReadInteger(r, b)) {
    std::int64_t add = 0;
    // An empty or non-numeric offset adds nothing.
    if (!ReadInteger(o, add)) add = 0;
    log::Debug(Site(__LINE__), L"{}: {} + {} {} {}", name, a, add, std::wstring(kind), b);
    // Added as unsigned so that an overflow wraps instead of being undefined. Left 10 with offset
    // 5 gives 15, which is not less than a right side of 12.
    const auto sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(add));
    return Apply(kind, sum, b);
  }
  log::Debug(Site(__LINE__), L"{}: '{}{}' {} '{}'", name, l, o, std::wstring(kind), r);
  // Here the offset is appended to the left text: "ab" with offset "c" equals "abc".
  return Apply(kind, l + o, r);
}

}  // namespace plx::repository
