#include "script/expressions/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plx::repository {
namespace {

// Parses and evaluates; the result or the error (kind 2 with its message).
ExpressionValue Compute(const std::wstring& text, const ExpressionEvaluator::Variables& variables = {}) {
  std::vector<ExpressionValue> postfix;
  if (!ExpressionParser::ToPostfix(text, postfix)) {
    EXPECT_EQ(postfix.size(), 1u);
    return postfix.front();
  }
  ExpressionValue result;
  const bool ok = ExpressionEvaluator::Evaluate(postfix, variables, result);
  EXPECT_EQ(ok, result.kind != kError);
  return result;
}

struct Case {
  const wchar_t* text;
  std::int32_t kind;
  const wchar_t* result;  // the value's text, or the error message
};

TEST(Expression, ComputesTypedValuesWithPrecedenceAndAssociativity) {
  const Case cases[] = {
      {L"1", kInteger, L"1"},
      {L"2 > 1", kBoolean, L"true"},
      {L"'a' == 'a'", kBoolean, L"true"},
      {L"-2 ^ 2", kInteger, L"4"},
      {L"2 ^ 3 ^ 2", kInteger, L"512"},
      {L"7 / 2", kInteger, L"3"},
      {L"-7 % 3", kInteger, L"-1"},
      {L"7 / 2.0", kReal, L"3.500000"},
      {L"TRUE && 1", kBoolean, L"true"},
      {L"0 - 1", kInteger, L"-1"},
      {L"-1", kInteger, L"-1"},
      {L"3 -1", kInteger, L"2"},
      {L"(-2) * 3", kInteger, L"-6"},
      {L"2 * (3 + 4) - 10 / 5", kInteger, L"12"},
      {L"1 + 2 * 3 == 7 && 4 > 3", kBoolean, L"true"},
      {L"'q' + 0x10", kString, L"q0x10"},
      {L"'q' + (0x10 + 0)", kString, L"q16"},
      {L"'q' + 1.5 * 1", kString, L"q1.500000"},
      {L"1 ? 2 : 3", kInteger, L"2"},
      {L"false ? 2 : 3", kInteger, L"3"},
      {L"0o17 + 0b101", kInteger, L"20"},
      {L"1.5e-3 * 1000", kReal, L"1.500000"},
      {L"'it\\'s' + '\\\\'", kString, L"it's\\"},
      {L"1 << 4 | 1", kInteger, L"17"},
      {L"-16 >> 2", kInteger, L"-4"},
      {L"1 << 64", kInteger, L"0"},
      {L"-1 >> 200", kInteger, L"-1"},
      {L"1 << 257", kInteger, L"2"},  // only the low 8 bits of the count
      {L"~true", kInteger, L"-2"},
      {L"~false", kInteger, L"-1"},
      {L"!0", kBoolean, L"true"},
      {L"!2.5", kBoolean, L"false"},
      {L"6 & 3", kInteger, L"2"},
      {L"1 <= 1", kBoolean, L"true"},
      {L"1 < 1.5", kBoolean, L"true"},
      {L"1 = 1", kBoolean, L"true"},
      {L"12abc", kError, L"variable 'abc' was not resolved yet"},
      {L"9223372036854775807 + 1", kInteger, L"-9223372036854775808"},
      {L"(0 - 9223372036854775807 - 1) / -1", kInteger, L"-9223372036854775808"},
      {L"(0 - 9223372036854775807 - 1) % -1", kInteger, L"0"},
      {L"3037000500 ^ 2", kInteger, L"-9223372036709301616"},
      {L"2 ^ 64", kInteger, L"0"},
      {L"2 ^ -1", kInteger, L"0"},
      {L"-1 ^ -3", kInteger, L"-1"},
      {L"2.0 ^ 0.5 > 1.41", kBoolean, L"true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    const ExpressionValue value = Compute(c.text);
    EXPECT_EQ(value.kind, c.kind) << ::testing::PrintToString(value.text);
    EXPECT_EQ(value.text, c.result);
  }
}

TEST(Expression, ReportsEachFailureAsAnErrorWithItsMessage) {
  const Case cases[] = {
      {L"true == true", kError, L"operands 'true' and 'true' have incompatible types for operator '=='"},
      {L"1 == 1.0", kError, L"operands '1' and '1.0' have incompatible types for operator '=='"},
      {L"1.5 <= 2", kError, L"operands '1.5' and '2' have incompatible types for operator '<='"},
      {L"'a' - 1", kError, L"operands 'a' and '1' have incompatible types for operator '-'"},
      {L"'a' + true", kError, L"operands 'a' and 'true' have incompatible types for operator '+'"},
      {L"true ? 1", kError, L"too much operands"},
      {L"1 2", kError, L"too much operands"},
      {L"abc", kError, L"variable 'abc' was not resolved yet"},
      {L"1 +", kError, L"not enough operands for operator '+'"},
      {L"-'a'", kError, L"operand 'a' has incompatible type for operator '-'"},
      {L"~1.5", kError, L"operand '1.5' has incompatible type for operator '~'"},
      {L"'x' ? 1 : 2", kError, L"operand 'x' has incompatible type for operator '?:'"},
      {L"(1 + 2", kError, L"parentheses paring fail in '(1 + 2'"},
      {L"1 + 2)", kError, L"parentheses paring fail in '1 + 2)'"},
      {L"", kError, L"empty expression in ''"},
      {L"   ", kError, L"empty expression in '   '"},
      {L"1.", kError, L"unexpected end-of-file in '1.'"},
      {L"1.x", kError, L"unrecognized symbol 'x' at position 2 in '1.x'"},
      {L"2e+3", kError, L"unrecognized symbol '+' at position 2 in '2e+3'"},
      {L"0x", kError, L"unexpected end-of-file in '0x'"},
      {L"0b2", kError, L"unrecognized symbol '2' at position 2 in '0b2'"},
      {L"'open", kError, L"unexpected end-of-file in ''open'"},
      {L"'a\\b'", kError, L"unrecognized symbol 'b' at position 3 in ''a\\b''"},
      {L"5 > 3 @ 0", kError, L"unrecognized symbol '@' at position 6 in '5 > 3 @ 0'"},
      {L"1 # 2", kError, L"unrecognized symbol '#' at position 2 in '1 # 2'"},
      {L"99999999999999999999", kError, L"unable to convert string '99999999999999999999' to a number"},
      {L"1 / 0", kError, L"division by zero for operator '/'"},
      {L"1 % 0", kError, L"division by zero for operator '%'"},
      {L"0 ^ -1", kError, L"division by zero for operator '^'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    const ExpressionValue value = Compute(c.text);
    EXPECT_EQ(value.kind, c.kind);
    EXPECT_EQ(value.text, c.result);
  }
}

TEST(Expression, IdentifiersTakeTheirValuesFromTheTableWithTheirCanonicalText) {
  ExpressionValue ten;
  ten.kind = kInteger;
  ten.integer = 10;
  ten.text = L"0xA";
  const ExpressionValue value = Compute(L"'n=' + n", {{L"n", ten}});
  EXPECT_EQ(value.kind, kString);
  EXPECT_EQ(value.text, L"n=10");
  EXPECT_EQ(Compute(L"N", {{L"n", ten}}).text, L"variable 'N' was not resolved yet");
}

TEST(Expression, PostfixOrderDiscardsTheQuestionMarkAndMakesTheColonConditional) {
  std::vector<ExpressionValue> postfix;
  ASSERT_TRUE(ExpressionParser::ToPostfix(L"a ? -b : c", postfix));
  std::vector<std::int32_t> kinds;
  for (const ExpressionValue& token : postfix) kinds.push_back(token.kind);
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{kIdentifier, kIdentifier, kNegate, kIdentifier, kConditional}));
}

}  // namespace
}  // namespace plx::repository
