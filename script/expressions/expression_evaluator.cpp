#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/xchar.h>

#include "script/expressions/expression.h"

namespace plx::repository {

namespace {

using Value = ExpressionValue;

bool IsInt(const Value& v) { return v.kind == kInteger; }
bool IsReal(const Value& v) { return v.kind == kReal; }
bool IsNumber(const Value& v) { return IsInt(v) || IsReal(v); }
bool IsBool(const Value& v) { return v.kind == kBoolean; }
bool IsString(const Value& v) { return v.kind == kString; }
double AsReal(const Value& v) { return IsInt(v) ? static_cast<double>(v.integer) : v.real; }
bool Truth(const Value& v) { return IsBool(v) ? v.boolean : v.integer != 0; }

// Two's-complement wrapping arithmetic, done on the unsigned type where signed overflow would be undefined.
std::int64_t Wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }
std::uint64_t U(std::int64_t v) { return static_cast<std::uint64_t>(v); }

Value Computed(Value v) {
  v.text = v.ToText();
  return v;
}
Value Integer(std::int64_t n) {
  Value v;
  v.kind = kInteger;
  v.integer = n;
  return Computed(v);
}
Value Real(double d) {
  Value v;
  v.kind = kReal;
  v.real = d;
  return Computed(v);
}
Value Boolean(bool b) {
  Value v;
  v.kind = kBoolean;
  v.boolean = b;
  return Computed(v);
}
Value String(std::wstring s) {
  Value v;
  v.kind = kString;
  v.text = std::move(s);
  return v;
}

// Exponentiation by squaring, wrapping like the other integer operators. A negative exponent truncates the
// exact power toward zero: only the bases 1 and -1 keep a non-zero result, and 0 has none.
bool IntegerPower(std::int64_t base, std::int64_t exponent, std::int64_t& result) {
  if (exponent < 0) {
    if (base == 0) return false;
    result = base == 1 ? 1 : base == -1 ? ((exponent & 1) ? -1 : 1) : 0;
    return true;
  }
  std::uint64_t acc = 1;
  std::uint64_t b = U(base);
  for (std::uint64_t e = U(exponent); e; e >>= 1) {
    if (e & 1) acc *= b;
    b *= b;
  }
  result = Wrap(acc);
  return true;
}

bool Binary(std::int32_t op, const Value& l, const Value& r, Value& out) {
  const wchar_t* name = detail::Operator(op).text;
  const auto incompatible = [&] {
    out = Value::Error(
        fmt::format(L"operands '{}' and '{}' have incompatible types for operator '{}'", l.text, r.text, name));
    return false;
  };
  const auto by_zero = [&] {
    out = Value::Error(fmt::format(L"division by zero for operator '{}'", name));
    return false;
  };
  const bool ints = IsInt(l) && IsInt(r);
  const bool numbers = IsNumber(l) && IsNumber(r);
  switch (op) {
    case kAdd:
      if (ints) return out = Integer(Wrap(U(l.integer) + U(r.integer))), true;
      if (numbers) return out = Real(AsReal(l) + AsReal(r)), true;
      if ((IsString(l) && (IsString(r) || IsNumber(r))) || (IsString(r) && IsNumber(l))) {
        return out = String(l.text + r.text), true;
      }
      return incompatible();
    case kSubtract:
      if (ints) return out = Integer(Wrap(U(l.integer) - U(r.integer))), true;
      if (numbers) return out = Real(AsReal(l) - AsReal(r)), true;
      return incompatible();
    case kMultiply:
      if (ints) return out = Integer(Wrap(U(l.integer) * U(r.integer))), true;
      if (numbers) return out = Real(AsReal(l) * AsReal(r)), true;
      return incompatible();
    case kDivide:
      if (ints) {
        if (r.integer == 0) return by_zero();
        // The one quotient that does not fit wraps to itself.
        if (r.integer == -1) return out = Integer(Wrap(0 - U(l.integer))), true;
        return out = Integer(l.integer / r.integer), true;
      }
      if (numbers) return out = Real(AsReal(l) / AsReal(r)), true;
      return incompatible();
    case kRemainder:
      if (ints) {
        if (r.integer == 0) return by_zero();
        if (r.integer == -1) return out = Integer(0), true;
        return out = Integer(l.integer % r.integer), true;
      }
      return incompatible();
    case kPower:
      if (ints) {
        std::int64_t result = 0;
        if (!IntegerPower(l.integer, r.integer, result)) return by_zero();
        return out = Integer(result), true;
      }
      if (numbers) return out = Real(std::pow(AsReal(l), AsReal(r))), true;
      return incompatible();
    case kLess:
    case kGreater:
      if (ints) return out = Boolean(op == kLess ? l.integer < r.integer : l.integer > r.integer), true;
      if (numbers) return out = Boolean(op == kLess ? AsReal(l) < AsReal(r) : AsReal(l) > AsReal(r)), true;
      return incompatible();
    case kLessEqual:
    case kGreaterEqual:
      if (ints) return out = Boolean(op == kLessEqual ? l.integer <= r.integer : l.integer >= r.integer), true;
      return incompatible();
    case kEqual:
    case kNotEqual: {
      bool equal = false;
      if (ints) {
        equal = l.integer == r.integer;
      } else if (IsString(l) && IsString(r)) {
        equal = l.text == r.text;
      } else {
        return incompatible();
      }
      return out = Boolean(op == kEqual ? equal : !equal), true;
    }
    case kAnd:
    case kOr:
      if ((IsBool(l) || IsInt(l)) && (IsBool(r) || IsInt(r))) {
        return out = Boolean(op == kAnd ? (Truth(l) && Truth(r)) : (Truth(l) || Truth(r))), true;
      }
      return incompatible();
    case kBitAnd:
    case kBitOr:
      if (ints) return out = Integer(op == kBitAnd ? (l.integer & r.integer) : (l.integer | r.integer)), true;
      return incompatible();
    case kShiftLeft:
    case kShiftRight: {
      if (!ints) return incompatible();
      const unsigned count = static_cast<unsigned>(U(r.integer) & 0xFF);
      if (op == kShiftLeft) return out = Integer(count >= 64 ? 0 : Wrap(U(l.integer) << count)), true;
      if (count >= 64) return out = Integer(l.integer < 0 ? -1 : 0), true;
      return out = Integer(l.integer >> count), true;
    }
    default:
      out = Value::Error(fmt::format(L"operator '{}' is not implemented yet", name));
      return false;
  }
}

bool Unary(std::int32_t op, const Value& v, Value& out) {
  const wchar_t* name = detail::Operator(op).text;
  switch (op) {
    case kNegate:
      if (IsInt(v)) return out = Integer(Wrap(0 - U(v.integer))), true;
      if (IsReal(v)) return out = Real(-v.real), true;
      break;
    case kNot:
      if (IsInt(v)) return out = Boolean(v.integer == 0), true;
      if (IsReal(v)) return out = Boolean(v.real == 0), true;
      if (IsBool(v)) return out = Boolean(!v.boolean), true;
      break;
    case kComplement:
      if (IsInt(v)) return out = Integer(~v.integer), true;
      if (IsBool(v)) return out = Integer(v.boolean ? ~std::int64_t{1} : ~std::int64_t{0}), true;
      break;
    default:
      out = Value::Error(fmt::format(L"operator '{}' is not implemented yet", name));
      return false;
  }
  out = Value::Error(fmt::format(L"operand '{}' has incompatible type for operator '{}'", v.text, name));
  return false;
}

int Arity(std::int32_t op) {
  if (op == kNot || op == kComplement || op == kNegate) return 1;
  if (op == kConditional) return 3;
  return 2;
}

}  // namespace

bool ExpressionEvaluator::Evaluate(const std::vector<ExpressionValue>& postfix, const Variables& variables,
                                   ExpressionValue& result) {
  std::vector<Value> stack;
  const auto fail = [&](Value error) {
    result = std::move(error);
    return false;
  };
  for (const Value& token : postfix) {
    if (token.kind >= kString && token.kind <= kBoolean) {
      stack.push_back(token);
      continue;
    }
    if (token.kind == kIdentifier) {
      const auto found = variables.find(token.text);
      if (found == variables.end()) {
        return fail(Value::Error(fmt::format(L"variable '{}' was not resolved yet", token.text)));
      }
      stack.push_back(Computed(found->second));
      continue;
    }
    const int arity = Arity(token.kind);
    if (token.kind < kAdd || stack.size() < static_cast<std::size_t>(arity)) {
      return fail(Value::Error(fmt::format(L"not enough operands for operator '{}'", token.text)));
    }
    Value out;
    if (arity == 1) {
      const Value v = stack.back();
      stack.pop_back();
      if (!Unary(token.kind, v, out)) return fail(std::move(out));
    } else if (arity == 2) {
      const Value r = stack.back();
      stack.pop_back();
      const Value l = stack.back();
      stack.pop_back();
      if (!Binary(token.kind, l, r, out)) return fail(std::move(out));
    } else {
      const Value otherwise = stack.back();
      stack.pop_back();
      const Value then = stack.back();
      stack.pop_back();
      const Value condition = stack.back();
      stack.pop_back();
      if (!IsBool(condition) && !IsInt(condition)) {
        return fail(Value::Error(
            fmt::format(L"operand '{}' has incompatible type for operator '{}'", condition.text, L"?:")));
      }
      out = Computed(Truth(condition) ? then : otherwise);
    }
    stack.push_back(std::move(out));
  }
  if (stack.size() != 1) return fail(Value::Error(L"too much operands"));
  result = std::move(stack.back());
  return true;
}

}  // namespace plx::repository
