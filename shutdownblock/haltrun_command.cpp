// Parsing of the shutdown blocker program's command lines.
#include "shutdownblock/haltrun_command.h"

namespace plx::haltrun {

namespace {

// Copies at most k_text_chars - 1 characters and terminates.
void copy_text(wchar_t (&to)[k_text_chars], const wchar_t* from) {
  int i = 0;
  for (; from && i < k_text_chars - 1 && from[i]; ++i) to[i] = from[i];
  to[i] = L'\0';
}

}  // namespace

void parse_command(int count, const wchar_t* const* elements, command& out) {
  out = command{};
  if (!elements || count < 1) return;
  if (count >= 3 && lstrcmpW(elements[1], L"notify_ui") == 0) {
    out.kind = command_kind::notify_ui;
    out.wparam = static_cast<WPARAM>(static_cast<std::intptr_t>(StrToIntW(elements[2])));
    out.lparam = count >= 4 ? static_cast<LPARAM>(StrToIntW(elements[3])) : 0;
    return;
  }
  if (count >= 2 && lstrcmpW(elements[1], L"refresh_desktop") == 0) {
    out.kind = command_kind::refresh_desktop;
    if (count >= 3) {
      // A negative count waits not at all, and a huge one no longer than the longest finite wait.
      const std::int64_t seconds = StrToIntW(elements[2]);
      const std::int64_t ms = seconds > 0 ? seconds * 1000 : 0;
      out.delay_ms = static_cast<DWORD>(ms < INFINITE ? ms : INFINITE - 1);
    }
    return;
  }
  if (count == 4) {
    out.kind = command_kind::blocker;
    out.process_id = static_cast<DWORD>(StrToIntW(elements[1]));
    copy_text(out.title, elements[2]);
    copy_text(out.reason, elements[3]);
  }
}

}  // namespace plx::haltrun
