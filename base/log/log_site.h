// The call-site record built before each log call: component tag, source-file id, line and an optional
// extra text, copied by the logger into each entry it writes.
//
// Thread safety: a value.
#pragma once

#include <cstring>

namespace plx::log {

// Levels of log calls (0 to 9); an output passes entries at or above its threshold.
enum level : int {
  debug = 0,
  block = 1,
  info = 2,
  fnction = 3,
  notice = 4,
  warning = 5,
  thread = 6,
  error = 7,
  fatal = 8,
  off = 9,  // as a threshold: nothing passes
};

struct LogSite {
  // Texts longer than their field are cut.
  LogSite(const char* component_tag, const char* source_id, int line_number, const char* extra_text = "") noexcept
      : line(line_number) {
    copy(component, sizeof(component) - 1, component_tag);
    copy(source, sizeof(source), source_id);
    copy(extra, sizeof(extra) - 1, extra_text);
  }

  char component[12] = {};  // at most 11 characters, NUL-padded
  char source[8] = {};      // 8 characters, no terminator
  int line = 0;
  char extra[41] = {};      // at most 40 characters, NUL-terminated

 private:
  // The field is zero already: at most `room` characters are copied, the rest stays NUL.
  static void copy(char* field, std::size_t room, const char* text) noexcept {
    if (!text) return;
    std::size_t length = 0;
    while (length < room && text[length] != '\0') ++length;
    std::memcpy(field, text, length);
  }
};

}  // namespace plx::log
