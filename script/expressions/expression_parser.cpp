#include <fmt/xchar.h>

#include "script/expressions/expression.h"

namespace plx::repository {

namespace {

bool IsOperand(std::int32_t kind) { return kind >= kString && kind <= kIdentifier; }
bool IsOperator(std::int32_t kind) { return kind >= kAdd; }

// An operator leaving the stack: the colon becomes the conditional operator, the question mark goes.
void Emit(ExpressionValue op, std::vector<ExpressionValue>& output) {
  if (op.kind == kQuestion) return;
  if (op.kind == kColon) op.kind = kConditional;
  output.push_back(std::move(op));
}

bool Fail(std::vector<ExpressionValue>& tokens, std::wstring message) {
  tokens.clear();
  tokens.push_back(ExpressionValue::Error(std::move(message)));
  return false;
}

}  // namespace

bool ExpressionParser::ToPostfix(const std::wstring& text, std::vector<ExpressionValue>& tokens) {
  tokens.clear();
  ExpressionTokenizer tokenizer(text);
  std::vector<ExpressionValue> stack;  // the bottom marker is the empty stack
  std::int32_t previous = kEnd;
  const auto parentheses = [&] { return Fail(tokens, fmt::format(L"parentheses paring fail in '{}'", text)); };
  while (true) {
    ExpressionValue token = tokenizer.Tokenize();
    if (token.kind == kEnd) break;
    if (token.kind == kError) return Fail(tokens, std::move(token.text));
    if (IsOperand(token.kind)) {
      tokens.push_back(std::move(token));
    } else if (token.kind == kOpen) {
      stack.push_back(std::move(token));
    } else if (token.kind == kClose) {
      while (!stack.empty() && stack.back().kind != kOpen) {
        Emit(std::move(stack.back()), tokens);
        stack.pop_back();
      }
      if (stack.empty()) return parentheses();
      stack.pop_back();
    } else if (IsOperator(token.kind)) {
      if (token.kind == kMinus) {
        // An operand is expected at the start, after an operator and after "(": there the minus is unary.
        token.kind = (IsOperator(previous) || previous == kEnd || previous == kOpen) ? kNegate : kSubtract;
      }
      const detail::OperatorInfo& info = detail::Operator(token.kind);
      while (!stack.empty() && stack.back().kind != kOpen) {
        const detail::OperatorInfo& top = detail::Operator(stack.back().kind);
        if (info.precedence > top.precedence) break;
        if (info.precedence == top.precedence && info.right_associative) break;
        Emit(std::move(stack.back()), tokens);
        stack.pop_back();
      }
      stack.push_back(token);
    } else {
      return Fail(tokens, fmt::format(L"unknown token '{}' in '{}'", token.text, text));
    }
    previous = token.kind;
  }
  while (!stack.empty()) {
    if (stack.back().kind == kOpen) return parentheses();
    Emit(std::move(stack.back()), tokens);
    stack.pop_back();
  }
  if (tokens.empty()) return Fail(tokens, fmt::format(L"empty expression in '{}'", text));
  return true;
}

}  // namespace plx::repository
