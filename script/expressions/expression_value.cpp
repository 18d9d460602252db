#include "script/expressions/expression.h"

#include <cwchar>

#include <fmt/xchar.h>

namespace plx::repository {

ExpressionValue ExpressionValue::Error(std::wstring message) {
  ExpressionValue value;
  value.kind = kError;
  value.text = std::move(message);
  return value;
}

std::wstring ExpressionValue::ToText() const {
  switch (kind) {
    case kInteger:
      return fmt::format(L"{}", integer);
    case kReal: {
      // "%f" as printf writes it (six decimals), which fmt's fixed form matches for finite values.
      wchar_t buffer[512];
      const int n = std::swprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), L"%f", real);
      return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<std::size_t>(n));
    }
    case kBoolean:
      return boolean ? L"true" : L"false";
    default:
      return text;
  }
}

namespace detail {

const OperatorInfo& Operator(std::int32_t kind) {
  struct Table {
    OperatorInfo rows[kMinus + 1];
    Table() {
      const auto set = [this](std::int32_t k, int precedence, bool right, const wchar_t* text) {
        rows[k] = OperatorInfo{precedence, right, text};
      };
      set(kAdd, 12, false, L"+");
      set(kSubtract, 12, false, L"-");
      set(kMultiply, 13, false, L"*");
      set(kDivide, 13, false, L"/");
      set(kPower, 14, true, L"^");
      set(kRemainder, 13, false, L"%");
      set(kEqual, 9, false, L"==");
      set(kNotEqual, 9, false, L"!=");
      set(kLess, 10, false, L"<");
      set(kGreater, 10, false, L">");
      set(kLessEqual, 10, false, L"<=");
      set(kGreaterEqual, 10, false, L">=");
      set(kNot, 15, true, L"!");
      set(kAnd, 6, false, L"&&");
      set(kOr, 5, false, L"||");
      set(kComplement, 15, true, L"~");
      set(kBitAnd, 8, false, L"&");
      set(kBitOr, 7, false, L"|");
      set(kShiftLeft, 11, false, L"<<");
      set(kShiftRight, 11, false, L">>");
      set(kConditional, 2, false, L"?:");
      set(kNegate, 16, true, L"-");
      set(kQuestion, 2, false, L"?:");
      set(kColon, 2, false, L"?:");
      set(kMinus, 12, false, L"-");
    }
  };
  static const Table table;
  static const OperatorInfo none{};
  return kind >= 0 && kind <= kMinus ? table.rows[kind] : none;
}

}  // namespace detail

}  // namespace plx::repository
