// Fuzz target: the expression tokenizer, the ordering into postfix form and the evaluator over arbitrary
// text. A failure is always exactly one error value; a success leaves exactly one value that is no token.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/expressions/expression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::repository;
  std::vector<ExpressionValue> postfix;
  if (!ExpressionParser::ToPostfix(std::wstring(data, data + size), postfix)) {
    if (postfix.size() != 1 || postfix.front().kind != kError) std::abort();
    return 0;
  }
  for (const ExpressionValue& token : postfix) {
    if (token.kind == kEnd || token.kind == kError || token.kind == kOpen || token.kind == kClose ||
        token.kind == kQuestion || token.kind == kColon || token.kind == kMinus) {
      std::abort();
    }
  }
  ExpressionValue result;
  const bool ok = ExpressionEvaluator::Evaluate(postfix, {}, result);
  if (ok != (result.kind != kError)) std::abort();
  if (ok && (result.kind < kString || result.kind > kBoolean)) std::abort();
  return 0;
}
