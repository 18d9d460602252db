// Finding the window a command names, asking its process, and the errors of both.
#include "tools/machine/window_lookup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <vector>

#include "platform/base/wide.h"
#include "platform/machine/machine.h"
#include "platform/gui/inspection/windows_socket.h"
#include "platform/objects/detail/kernel_region.h"

using namespace plx::platform::detail;

namespace {

// A window's process answers within 5 seconds of the machine; this leaves it room to reply.
constexpr DWORD k_answer_ms = 10000;

bool same_text(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// "0x…" or "PID:0x…" as a process (0: any) and a handle.
bool parse_handle(const std::string& text, DWORD& pid, std::uint64_t& handle) {
  std::string rest = text;
  pid = 0;
  if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
    char* end = nullptr;
    pid = static_cast<DWORD>(std::strtoul(text.c_str(), &end, 10));
    if (end != text.c_str() + colon || pid == 0) return false;
    rest = text.substr(colon + 1);
  }
  if (rest.size() < 3 || rest[0] != '0' || (rest[1] != 'x' && rest[1] != 'X')) return false;
  char* end = nullptr;
  handle = std::strtoull(rest.c_str() + 2, &end, 16);
  return *end == '\0';
}

}  // namespace

int report_error(const char* text) {
  std::fprintf(stderr, "ERROR: %s\n", text);
  return 1;
}

int report_status(frame_status status) {
  switch (status) {
    case frame_status::ok: return 0;
    case frame_status::no_window: return report_error("no such window");
    case frame_status::not_visible: return report_error("the window is not visible");
    case frame_status::refused: return report_error("the window is of another session");
    case frame_status::no_inspector: return report_error("the window has no inspector");
    case frame_status::not_found: return report_error("the window shows nothing the query names");
    case frame_status::bad_keys: return report_error("the keys cannot be typed");
    case frame_status::busy: return report_error("the window does not answer");
    case frame_status::not_input_desktop: return report_error("the window is not on the input desktop");
  }
  return 1;
}

std::optional<session_window> find_named_window(const std::string& name) {
  DWORD pid = 0;
  std::uint64_t handle = 0;
  const bool by_handle = parse_handle(name, pid, handle);
  const std::wstring wide = plx::platform::from_utf8(name);
  std::vector<session_window> found;
  for (session_window& w : published_windows()) {
    const bool match = by_handle ? reinterpret_cast<std::uintptr_t>(w.owner_handle) == handle && (!pid || w.pid == pid)
                                 : same_text(w.class_name, wide) || same_text(w.title, wide);
    if (match) found.push_back(std::move(w));
  }
  // A name that fits a live window and the leftover of an ended process means the live one.
  std::vector<session_window> alive;
  for (const session_window& w : found) {
    if (w.alive) alive.push_back(w);
  }
  if (!alive.empty()) found = alive;
  if (found.empty()) {
    report_error("no such window");
    return std::nullopt;
  }
  if (found.size() > 1) {
    report_error(by_handle ? "the handle names windows of several processes; give PROCESS:HANDLE"
                           : "the name fits several windows; give a handle from `machine windows`");
    return std::nullopt;
  }
  if (!found[0].alive) {
    report_error("the window's process is gone");
    return std::nullopt;
  }
  return found[0];
}

std::optional<window_answer> ask_window(const session_window& window, window_request request) {
  request.handle = reinterpret_cast<std::uintptr_t>(window.owner_handle);
  // In real time, as a person waits: the window's own input wait may take its 5 real seconds first.
  const double scale = std::max(1.0, plx::platform::current_machine().profile().time_scale);
  const auto wait = static_cast<DWORD>(std::min<double>(k_answer_ms * scale, 0x7FFFFFFF));
  std::optional<window_answer> answer = ask_process(window.pid, window.start, request, wait, 0);
  if (!answer) {
    report_error(process_alive(static_cast<std::int32_t>(window.pid), window.start) ? "the window does not answer"
                                                                                   : "the window's process is gone");
  }
  return answer;
}
