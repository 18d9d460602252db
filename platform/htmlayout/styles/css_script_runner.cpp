// Running a CSS script: a value stack; calls go as script calls to the element's behaviours and then the
// window's handler.
#include <cmath>
#include <cstdio>

#include "platform/base/wide.h"
#include "platform/htmlayout.h"
#include "platform/htmlayout/events/event_routing.h"
#include "platform/htmlayout/styles/css_script.h"
#include "platform/htmlayout/styles/element_style.h"
#include "platform/processes/debug_output.h"

namespace plx::htmlayout {

namespace {

// Runs a parsed script as a small stack machine working on one element. run_click_script hands a
// copy of the computed `click!` text to run_css_script, which parses it and steps through the ops:
// a push adds a value, a call replaces its arguments with one result, and set_attribute and
// discard take the top. Between ops the stack owns its texts; they become borrowed HL_VALUE
// pointers just for the length of a routed call.
struct value {
  UINT type = HL_T_UNDEFINED;
  double number = 0;  // bool, integer or float
  std::wstring text;
};

value from_hl(const HL_VALUE& v) {
  switch (v.type) {
    case HL_T_BOOL:
    case HL_T_INT: return {v.type, static_cast<double>(v.int_value), {}};
    case HL_T_FLOAT: return {HL_T_FLOAT, v.float_value, {}};
    case HL_T_STRING: return {HL_T_STRING, 0, v.string_value ? v.string_value : L""};
    case HL_T_NULL: return {HL_T_NULL, 0, {}};
    default: return {};
  }
}

// A string result points into `v`, so `v` must stay alive and unchanged for as long as the
// HL_VALUE is used.
HL_VALUE to_hl(const value& v) {
  HL_VALUE out{v.type, 0, 0, nullptr};
  if (v.type == HL_T_BOOL || v.type == HL_T_INT) out.int_value = static_cast<INT>(v.number);
  if (v.type == HL_T_FLOAT) out.float_value = v.number;
  if (v.type == HL_T_STRING) out.string_value = v.text.c_str();
  return out;
}

// 5 becomes an integer, 2.5 and 3000000000 stay floats. The bound keeps the later cast to INT in
// to_hl within range; NaN and infinity fail the test and stay floats too.
value number_value(double n) {
  if (std::floor(n) == n && std::fabs(n) <= 2147483647.0) return {HL_T_INT, n, {}};
  return {HL_T_FLOAT, n, {}};
}

std::wstring text_of(const value& v) {
  switch (v.type) {
    case HL_T_STRING: return v.text;
    case HL_T_BOOL: return v.number != 0 ? L"true" : L"false";
    case HL_T_INT: return std::to_wstring(static_cast<long long>(v.number));
    case HL_T_FLOAT: {
      wchar_t buffer[64];
      std::swprintf(buffer, 64, L"%g", v.number);
      return buffer;
    }
    default: return {};
  }
}

value call(element& e, const std::string& name, std::vector<value> args) {
  std::vector<HL_VALUE> argv;
  for (const value& a : args) argv.push_back(to_hl(a));
  HL_SCRIPT_CALL_PARAMS p{{SCRIPT_CALL}, name.c_str(), static_cast<UINT>(argv.size()), argv.data(),
                          {HL_T_UNDEFINED, 0, 0, nullptr}};
  if (route_method_call(e, &p.method)) return from_hl(p.result);  // the result's text is copied at once
  const std::string line = "HTMLayout: CSS script call " + name + "() was not handled\n";
  OutputDebugStringA(line.c_str());
  // An unhandled call still yields a value, so the stack keeps its depth; storing this undefined
  // result removes the attribute.
  return {};
}

}  // namespace

void run_css_script(element& e, std::wstring_view text) {
  const std::optional<css_script> script = parse_css_script(text);
  if (!script) {
    OutputDebugStringA("HTMLayout: CSS script ignored: not in the supported subset\n");
    return;
  }
  // The reference held until release() lets the loop read e.deleted after a handler has deleted
  // the element.
  e.add_ref();
  std::vector<value> stack;
  for (const script_op& op : script->ops) {
    if (e.deleted) break;  // a handler deleted the element: nothing more for it
    switch (op.kind) {
      case script_op::push_string: stack.push_back({HL_T_STRING, 0, op.text}); break;
      case script_op::push_number: stack.push_back(number_value(op.number)); break;
      case script_op::push_attribute: {
        const std::wstring* have = e.find_attribute(op.name);
        stack.push_back(have ? value{HL_T_STRING, 0, *have} : value{});
        break;
      }
      case script_op::call: {
        // The top argc values, in the order pushed: with a, b, c stacked and argc 2, the call gets
        // b, c and the stack ends as a, result. The ops before must have pushed at least argc
        // values.
        std::vector<value> args(std::make_move_iterator(stack.end() - static_cast<std::ptrdiff_t>(op.argc)),
                                std::make_move_iterator(stack.end()));
        stack.resize(stack.size() - op.argc);
        stack.push_back(call(e, op.name, std::move(args)));
        break;
      }
      case script_op::set_attribute: {
        const value v = std::move(stack.back());
        stack.pop_back();
        // Copying a missing attribute therefore removes the target, while an empty string is
        // stored as an empty attribute.
        if (v.type == HL_T_UNDEFINED || v.type == HL_T_NULL) e.remove_attribute(op.name);
        else e.set_attribute(op.name, text_of(v));
        break;
      }
      case script_op::discard: stack.pop_back(); break;
    }
  }
  e.release();
}

void run_click_script(element& e) {
  if (const std::wstring* script = computed_property(e, "click!")) {
    const std::wstring copy = *script;  // the script may change the styles it came from
    run_css_script(e, copy);
  }
}

}  // namespace plx::htmlayout
