// The expression language of install scripts: typed values, a tokenizer, the ordering of infix tokens into
// postfix form and the evaluator of a postfix list. Every failure is a value of kind `error` whose text is
// the message; nothing here throws except on memory exhaustion.
//
// Threading: the tokenizer, parser and evaluator are plain values for one thread; the operator table they
// share is built once, on first use, thread-safely.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plx::repository {

// Kind codes, shared by tokens and values.
enum ExpressionKind : std::int32_t {
  kEnd = 1,
  kError = 2,
  kString = 3,
  kInteger = 4,
  kReal = 5,
  kBoolean = 6,
  kIdentifier = 7,
  kOpen = 8,
  kClose = 9,
  kAdd = 10,
  kSubtract = 11,
  kMultiply = 12,
  kDivide = 13,
  kPower = 14,
  kRemainder = 15,
  kEqual = 16,
  kNotEqual = 17,
  kLess = 18,
  kGreater = 19,
  kLessEqual = 20,
  kGreaterEqual = 21,
  kNot = 22,
  kAnd = 23,
  kOr = 24,
  kComplement = 25,
  kBitAnd = 26,
  kBitOr = 27,
  kShiftLeft = 28,
  kShiftRight = 29,
  kConditional = 30,
  kNegate = 31,
  kQuestion = 32,
  kColon = 33,
  kMinus = 34,
};

struct ExpressionValue {
  std::int32_t kind = kEnd;
  std::wstring text;
  std::int64_t integer = 0;
  double real = 0;
  bool boolean = false;

  static ExpressionValue Error(std::wstring message);
  // The canonical text of a computed value: an integer in decimal, a real as "%f", a boolean as
  // "true"/"false", a string as itself.
  std::wstring ToText() const;
};

class ExpressionTokenizer {
 public:
  explicit ExpressionTokenizer(std::wstring text) : text_(std::move(text)) {}
  // The next token; the position moves past it (an error or the end leaves it where it stopped).
  ExpressionValue Tokenize();

 private:
  ExpressionValue Number();
  ExpressionValue Quoted();
  ExpressionValue Unrecognized(std::size_t at) const;
  ExpressionValue EndOfFile() const;

  std::wstring text_;
  std::size_t position_ = 0;
};

class ExpressionParser {
 public:
  // The operands and operators of `text` in postfix order; on failure false and `tokens` holds one error.
  static bool ToPostfix(const std::wstring& text, std::vector<ExpressionValue>& tokens);
};

class ExpressionEvaluator {
 public:
  using Variables = std::map<std::wstring, ExpressionValue>;
  // The single value the postfix list computes; on failure false and `result` is an error.
  static bool Evaluate(const std::vector<ExpressionValue>& postfix, const Variables& variables,
                       ExpressionValue& result);
};

namespace detail {

struct OperatorInfo {
  int precedence = 0;
  bool right_associative = false;
  const wchar_t* text = L"";
};
// The precedence, associativity and text of an operator kind (10 and above).
const OperatorInfo& Operator(std::int32_t kind);

}  // namespace detail

}  // namespace plx::repository
