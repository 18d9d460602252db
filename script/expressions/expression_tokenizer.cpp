#include <cerrno>
#include <cwchar>

#include <fmt/xchar.h>

#include "script/expressions/expression.h"

namespace plx::repository {

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r'; }
bool IsLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsDigitOf(wchar_t c, int base) {
  if (base == 16) return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
  return c >= L'0' && c < L'0' + base;
}

bool EqualsNoCase(const std::wstring& text, const wchar_t* word) {
  std::size_t i = 0;
  for (; i < text.size() && word[i]; ++i) {
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != word[i]) return false;
  }
  return i == text.size() && !word[i];
}

ExpressionValue Token(std::int32_t kind, std::wstring text) {
  ExpressionValue value;
  value.kind = kind;
  value.text = std::move(text);
  return value;
}

}  // namespace

ExpressionValue ExpressionTokenizer::Unrecognized(std::size_t at) const {
  return ExpressionValue::Error(
      fmt::format(L"unrecognized symbol '{}' at position {} in '{}'", text_[at], at, text_));
}

ExpressionValue ExpressionTokenizer::EndOfFile() const {
  return ExpressionValue::Error(fmt::format(L"unexpected end-of-file in '{}'", text_));
}

ExpressionValue ExpressionTokenizer::Tokenize() {
  while (position_ < text_.size() && IsSpace(text_[position_])) ++position_;
  if (position_ >= text_.size()) return Token(kEnd, {});
  const wchar_t c = text_[position_];
  const wchar_t next = position_ + 1 < text_.size() ? text_[position_ + 1] : L'\0';

  if (IsLetter(c) || c == L'_') {
    const std::size_t start = position_;
    while (position_ < text_.size() && (IsLetter(text_[position_]) || IsDigit(text_[position_]) || text_[position_] == L'_')) {
      ++position_;
    }
    ExpressionValue token = Token(kIdentifier, text_.substr(start, position_ - start));
    if (EqualsNoCase(token.text, L"true") || EqualsNoCase(token.text, L"false")) {
      token.kind = kBoolean;
      token.boolean = EqualsNoCase(token.text, L"true");
    }
    return token;
  }
  if (IsDigit(c)) return Number();
  if (c == L'\'') return Quoted();

  const auto single = [&](std::int32_t kind) {
    ++position_;
    return Token(kind, std::wstring(1, c));
  };
  const auto pair = [&](wchar_t second, std::int32_t paired, std::int32_t alone) {
    if (next == second) {
      position_ += 2;
      return Token(paired, std::wstring{c, second});
    }
    return single(alone);
  };
  switch (c) {
    case L'+': return single(kAdd);
    case L'*': return single(kMultiply);
    case L'/': return single(kDivide);
    case L'%': return single(kRemainder);
    case L'^': return single(kPower);
    case L'~': return single(kComplement);
    case L'(': return single(kOpen);
    case L')': return single(kClose);
    case L'-': return single(kMinus);
    case L'?': return single(kQuestion);
    case L':': return single(kColon);
    case L'!': return pair(L'=', kNotEqual, kNot);
    case L'=': return pair(L'=', kEqual, kEqual);
    case L'&': return pair(L'&', kAnd, kBitAnd);
    case L'|': return pair(L'|', kOr, kBitOr);
    case L'<':
      if (next == L'<') return pair(L'<', kShiftLeft, kLess);
      return pair(L'=', kLessEqual, kLess);
    case L'>':
      if (next == L'>') return pair(L'>', kShiftRight, kGreater);
      return pair(L'=', kGreaterEqual, kGreater);
    default:
      // A character that can begin no token is an error, so that nothing after it is silently ignored.
      return Unrecognized(position_);
  }
}

ExpressionValue ExpressionTokenizer::Number() {
  const std::size_t start = position_;
  int base = 10;
  std::size_t digits_from = start;
  if (text_[position_] == L'0' && position_ + 1 < text_.size() &&
      (text_[position_ + 1] == L'x' || text_[position_ + 1] == L'o' || text_[position_ + 1] == L'b')) {
    base = text_[position_ + 1] == L'x' ? 16 : text_[position_ + 1] == L'o' ? 8 : 2;
    position_ += 2;
    digits_from = position_;
    if (position_ >= text_.size()) return EndOfFile();
    if (!IsDigitOf(text_[position_], base)) return Unrecognized(position_);
    while (position_ < text_.size() && IsDigitOf(text_[position_], base)) ++position_;
  } else {
    while (position_ < text_.size() && IsDigit(text_[position_])) ++position_;
  }
  bool real = false;
  if (base == 10) {
    // A required continuation: at least one digit after "." and after "e" or "e-".
    const auto digits_required = [&]() -> int {
      if (position_ >= text_.size()) return 1;
      if (!IsDigit(text_[position_])) return 2;
      while (position_ < text_.size() && IsDigit(text_[position_])) ++position_;
      return 0;
    };
    if (position_ < text_.size() && text_[position_] == L'.') {
      ++position_;
      real = true;
      if (const int failed = digits_required()) return failed == 1 ? EndOfFile() : Unrecognized(position_);
    }
    if (position_ < text_.size() && text_[position_] == L'e') {
      ++position_;
      real = true;
      if (position_ < text_.size() && text_[position_] == L'-') ++position_;
      if (const int failed = digits_required()) return failed == 1 ? EndOfFile() : Unrecognized(position_);
    }
  }
  ExpressionValue token = Token(real ? kReal : kInteger, text_.substr(start, position_ - start));
  errno = 0;
  if (real) {
    token.real = std::wcstod(token.text.c_str(), nullptr);
  } else {
    const std::wstring digits = base == 16 ? token.text : text_.substr(digits_from, position_ - digits_from);
    token.integer = std::wcstoll(digits.c_str(), nullptr, base);
  }
  if (errno == ERANGE) {
    return ExpressionValue::Error(fmt::format(L"unable to convert string '{}' to a number", token.text));
  }
  return token;
}

ExpressionValue ExpressionTokenizer::Quoted() {
  ++position_;
  std::wstring content;
  while (true) {
    if (position_ >= text_.size()) return EndOfFile();
    const wchar_t c = text_[position_];
    if (c == L'\'') {
      ++position_;
      return Token(kString, std::move(content));
    }
    if (c == L'\\') {
      ++position_;
      if (position_ >= text_.size()) return EndOfFile();
      const wchar_t escaped = text_[position_];
      if (escaped != L'\'' && escaped != L'\\') return Unrecognized(position_);
      content += escaped;
      ++position_;
      continue;
    }
    content += c;
    ++position_;
  }
}

}  // namespace plx::repository
