// The CSS-script parser: a tokenizer and one loop that keeps the calls still open on a stack.
#include <cwchar>

#include "platform/base/wide.h"
#include "platform/htmlayout/styles/css_script.h"

namespace plx::htmlayout {

namespace {

// `text` holds a name, a string without its quotes or the digits of a number; `number` is
// meaningful for number_literal only. A default token is `end`.
struct token {
  enum kind_t { end, name, string, number_literal, dot, assign, open, close, comma, semicolon, bad } kind = end;
  std::wstring text = {};
  double number = 0;
};

token make(token::kind_t kind, std::wstring text = {}, double number = 0) { return {kind, std::move(text), number}; }

script_op make_op(script_op::kind_t kind, std::wstring text = {}, std::string name = {}, double number = 0,
                  std::size_t argc = 0) {
  return {kind, std::move(text), std::move(name), number, argc};
}

bool is_space(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }
bool is_name_start(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_'; }
bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

class tokenizer {
 public:
  explicit tokenizer(std::wstring_view text) : in_(text) {}

  // Past the end of the text this answers `end` on every call, so the parser may ask again without
  // harm.
  token next() {
    while (at_ < in_.size() && is_space(in_[at_])) ++at_;
    if (at_ >= in_.size()) return {};
    const wchar_t c = in_[at_];
    if (is_name_start(c)) {
      const std::size_t start = at_;
      while (at_ < in_.size() && (is_name_start(in_[at_]) || is_digit(in_[at_]) || in_[at_] == L'-')) ++at_;
      return make(token::name, std::wstring(in_.substr(start, at_ - start)));
    }
    if (c == L'"' || c == L'\'') {
      const std::size_t end = in_.find(c, at_ + 1);
      // An unclosed string is `bad`, which no grammar rule accepts, so the whole script is
      // refused.
      if (end == std::wstring_view::npos) return make(token::bad);
      token t = make(token::string, std::wstring(in_.substr(at_ + 1, end - at_ - 1)));
      at_ = end + 1;
      return t;
    }
    // A sign starts a number only with a digit right behind it; there is no arithmetic, so a lone
    // "-" falls through to `bad`.
    if (is_digit(c) || ((c == L'-' || c == L'+') && at_ + 1 < in_.size() && is_digit(in_[at_ + 1]))) {
      const std::size_t start = at_++;
      while (at_ < in_.size() && (is_digit(in_[at_]) || in_[at_] == L'.')) ++at_;
      const std::wstring text(in_.substr(start, at_ - start));
      wchar_t* stop = nullptr;
      const double value = std::wcstod(text.c_str(), &stop);
      // The scan above takes any run of digits and points, and the conversion must use all of it:
      // "1.5" passes, while "1.2.3" stops at the second point and is refused.
      if (!stop || *stop) return make(token::bad);
      return make(token::number_literal, text, value);
    }
    ++at_;
    switch (c) {
      case L'.': return make(token::dot);
      case L'=': return make(token::assign);
      case L'(': return make(token::open);
      case L')': return make(token::close);
      case L',': return make(token::comma);
      case L';': return make(token::semicolon);
      default: return make(token::bad);
    }
  }

 private:
  std::wstring_view in_;
  std::size_t at_ = 0;
};

class parser {
 public:
  // `t_` is the one token of lookahead and is loaded here, so each parsing method starts with it
  // on the first token of its own part.
  explicit parser(std::wstring_view text) : tokens_(text) { advance(); }

  // All or nothing: a fault anywhere gives no script, even when earlier statements were fine. The
  // operations are moved out at the end, so a parser serves one call.
  std::optional<css_script> script() {
    for (;;) {
      while (t_.kind == token::semicolon || t_.kind == token::comma) advance();
      if (t_.kind == token::end) break;
      if (!statement()) return std::nullopt;
      // Statements need a separator between them, so `f() g()` is refused.
      if (t_.kind != token::end && t_.kind != token::semicolon && t_.kind != token::comma) return std::nullopt;
      if (out_.ops.size() > k_max_script_ops) return std::nullopt;
    }
    return std::move(out_);
  }

 private:
  void advance() { t_ = tokens_.next(); }

  // `self.NAME = EXPR` or an expression whose value is dropped.
  bool statement() {
    if (t_.kind == token::name && t_.text == L"self") {
      advance();
      if (t_.kind != token::dot) return false;
      advance();
      if (t_.kind != token::name) return false;
      const std::string name = plx::platform::to_utf8(t_.text);
      advance();
      if (t_.kind != token::assign) {
        // Without "=" the attribute is read and its value dropped. As with the other two forms,
        // the value stack ends the statement at the height it had before.
        out_.ops.push_back(make_op(script_op::push_attribute, {}, name));
        out_.ops.push_back(make_op(script_op::discard));
        return true;
      }
      advance();
      if (!expression()) return false;
      // The store comes after the operations of its value: `self.a = "x"` gives push_string x,
      // then set_attribute a.
      out_.ops.push_back(make_op(script_op::set_attribute, {}, name));
      return true;
    }
    if (!expression()) return false;
    out_.ops.push_back(make_op(script_op::discard));
    return true;
  }

  // One expression; calls still waiting for their ")" are on `open_calls`, never on the machine stack.
  bool expression() {
    struct open_call {
      std::string name;
      std::size_t argc;
    };
    std::vector<open_call> open_calls;
    for (;;) {
      // Checked for each operand, so one long expression is stopped while it is being read and not
      // only after its statement.
      if (out_.ops.size() > k_max_script_ops) return false;
      // An operand.
      if (t_.kind == token::string) {
        out_.ops.push_back(make_op(script_op::push_string, t_.text));
        advance();
      } else if (t_.kind == token::number_literal) {
        out_.ops.push_back(make_op(script_op::push_number, {}, {}, t_.number));
        advance();
      } else if (t_.kind == token::name && t_.text == L"self") {
        advance();
        if (t_.kind != token::dot) return false;
        advance();
        if (t_.kind != token::name) return false;
        out_.ops.push_back(make_op(script_op::push_attribute, {}, plx::platform::to_utf8(t_.text)));
        advance();
      } else if (t_.kind == token::name) {
        std::string name = plx::platform::to_utf8(t_.text);
        advance();
        if (t_.kind != token::open) return false;
        advance();
        // Tested before the empty-argument case, so a call without arguments counts towards the
        // nesting too.
        if (open_calls.size() >= k_max_call_nesting) return false;
        if (t_.kind != token::close) {
          open_calls.push_back({std::move(name), 0});
          continue;  // its first argument
        }
        advance();
        // A call without arguments is complete at once and is not put on `open_calls`.
        out_.ops.push_back(make_op(script_op::call, {}, std::move(name), 0, 0));
      } else {
        return false;
      }
      // After an operand: the end of the expression, the next argument or the end of a call.
      for (;;) {
        // Outside a call, whatever follows is left to the caller; a comma there separates
        // statements.
        if (open_calls.empty()) return true;
        if (t_.kind == token::comma) {
          // `argc` counts the commas seen, one less than the arguments. The limit therefore
          // refuses the 16th comma and lets through 16 arguments.
          if (++open_calls.back().argc >= k_max_call_args) return false;
          advance();
          break;
        }
        if (t_.kind != token::close) return false;
        advance();
        // The last argument has no comma after it, hence the added 1. The finished call is itself
        // an operand of the call around it, so the loop goes round again to look for its comma or
        // ")".
        out_.ops.push_back(make_op(script_op::call, {}, open_calls.back().name, 0, open_calls.back().argc + 1));
        open_calls.pop_back();
      }
    }
  }

  tokenizer tokens_;
  token t_;
  css_script out_;
};

}  // namespace

std::optional<css_script> parse_css_script(std::wstring_view text) {
  // A text over the limit is refused, not cut, so no partial script can run.
  if (text.size() > k_max_script_text) return std::nullopt;
  return parser(text).script();
}

}  // namespace plx::htmlayout
