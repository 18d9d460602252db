// `machine click`, `machine key` and `machine dump`: input and inspection of a window of the session.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gui/inspection/remote_input.h"
#include "tools/machine/window_commands.h"
#include "tools/machine/window_lookup.h"

using namespace plx::platform::detail;

namespace {

bool parse_int(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < -100000 || v > 100000) return false;
  value = static_cast<int>(v);
  return true;
}

int deliver(const session_window& w, window_request request) {
  request.kind = frame_kind::input;
  const std::optional<window_answer> answer = ask_window(w, request);
  return answer ? report_status(answer->status) : 1;
}

}  // namespace

int cmd_click(int argc, char** argv) {
  input_action action = input_action::click;
  if (argc >= 1 && (std::string(argv[argc - 1]) == "--double" || std::string(argv[argc - 1]) == "--right")) {
    action = std::string(argv[argc - 1]) == "--double" ? input_action::double_click : input_action::right_click;
    --argc;
  }
  if (argc != 2 && argc != 3) return 2;
  window_request request;
  request.code = static_cast<std::uint32_t>(action);
  if (argc == 3 && (!parse_int(argv[1], request.x) || !parse_int(argv[2], request.y))) return 2;
  const std::optional<session_window> w = find_named_window(argv[0]);
  if (!w) return 1;
  if (!w->visible) return report_error("the window is not visible");
  if (argc == 2) {
    // The middle of what the window's inspector says the query names.
    window_request locate;
    locate.kind = frame_kind::inspect;
    locate.code = static_cast<std::uint32_t>(inspect_action::locate);
    locate.text = argv[1];
    const std::optional<window_answer> found = ask_window(*w, locate);
    if (!found) return 1;
    if (found->status != frame_status::ok) return report_status(found->status);
    request.x = static_cast<std::int32_t>((static_cast<std::int64_t>(found->left) + found->right) / 2);
    request.y = static_cast<std::int32_t>((static_cast<std::int64_t>(found->top) + found->bottom) / 2);
  }
  return deliver(*w, request);
}

int cmd_key(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!parse_key_text(argv[1])) return report_error("the keys cannot be typed");
  const std::optional<session_window> w = find_named_window(argv[0]);
  if (!w) return 1;
  if (!w->visible) return report_error("the window is not visible");
  window_request request;
  request.code = static_cast<std::uint32_t>(input_action::keys);
  request.text = argv[1];
  return deliver(*w, request);
}

int cmd_dump(int argc, char** argv) {
  if (argc != 1) return 2;
  const std::optional<session_window> w = find_named_window(argv[0]);
  if (!w) return 1;
  window_request request;
  request.kind = frame_kind::inspect;
  request.code = static_cast<std::uint32_t>(inspect_action::describe);
  const std::optional<window_answer> answer = ask_window(*w, request);
  if (!answer) return 1;
  if (answer->status != frame_status::ok) return report_status(answer->status);
  std::printf("%s\n", answer->text.c_str());
  return 0;
}
