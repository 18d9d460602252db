// What this process answers to the requests other processes make over its windows socket.
#include <optional>

#include "platform/base/wide.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/inspection/picture_composition.h"
#include "platform/gui/inspection/remote_input.h"
#include "platform/gui/inspection/window_inspectors.h"
#include "platform/gui/inspection/windows_socket.h"
#include "platform/gui/window_objects.h"
#include "platform/machine/sessions/sessions.h"

namespace plx::platform::detail {

namespace {

// Turns a decoded request into the answer that goes back to the asking process. answer_request
// chooses by kind: messages, pictures and inspections go to a helper each, while input is handled
// in place once the peer's session has been compared with this process's own. Outcomes, failures
// included, travel in the answer's status. A fresh window_answer already says ok, so a path that
// fails has to set the status itself; answer_picture leaves it untouched on success.
DWORD own_session() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

frame_status status_of(inspection_result r) {
  switch (r) {
    case inspection_result::ok: return frame_status::ok;
    case inspection_result::no_window: return frame_status::no_window;
    case inspection_result::no_inspector: return frame_status::no_inspector;
    case inspection_result::not_found: return frame_status::not_found;
    case inspection_result::busy: return frame_status::busy;
  }
  // Reached only by a value outside the enumerators, since each of those returns above.
  return frame_status::busy;
}

void answer_message(const window_request& q, window_answer& a) {
  const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(q.handle));
  // Set first and replaced only on success, so a post that fails is reported as no_window too.
  a.status = frame_status::no_window;
  if (!find_created_window(window)) return;
  // A sent message brings back the window procedure's result; a posted one leaves `result` at 0.
  if (q.code) {
    a.result = SendMessageW(window, q.message, q.wparam, q.lparam);
    a.status = frame_status::ok;
  } else if (PostMessageW(window, q.message, q.wparam, q.lparam)) {
    a.status = frame_status::ok;
  }
}

void answer_picture(const window_request& q, window_answer& a) {
  const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(q.handle));
  picture p;
  // Existence is tested before visibility, because IsWindowVisible is false for a missing window
  // as well and the two would look alike. The window can still go before it is composed, hence the
  // second no_window.
  if (!find_created_window(window)) {
    a.status = frame_status::no_window;
  } else if (!IsWindowVisible(window)) {
    a.status = frame_status::not_visible;
  } else if (!paint_and_compose(window, p)) {
    a.status = frame_status::no_window;
  } else {
    a.width = static_cast<std::uint32_t>(p.width);
    a.height = static_cast<std::uint32_t>(p.height);
    a.pixels = std::move(p.pixels);
  }
}

void answer_inspection(const window_request& q, window_answer& a) {
  const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(q.handle));
  if (q.code == static_cast<std::uint32_t>(inspect_action::describe)) {
    std::wstring text;
    a.status = status_of(describe_window(window, text));
    a.text = to_utf8(text);
    // decode_answer_body refuses a longer text together with its whole answer, so the limit must
    // be applied before encoding.
    if (a.text.size() > k_max_frame_text) a.text.resize(k_max_frame_text);  // a person reads the start
    return;
  }
  // Stays all zero unless the location succeeds, so a failed answer carries an empty rectangle. A
  // code other than describe is treated as locate.
  RECT where{};
  a.status = status_of(locate_in_window(window, from_utf8(q.text), where));
  a.left = where.left;
  a.top = where.top;
  a.right = where.right;
  a.bottom = where.bottom;
}

}  // namespace

window_answer answer_request(const window_request& q, std::optional<DWORD> peer_session) {
  window_answer a;
  switch (q.kind) {
    case frame_kind::message: answer_message(q, a); break;
    case frame_kind::picture: answer_picture(q, a); break;
    case frame_kind::inspect: answer_inspection(q, a); break;
    case frame_kind::input: {
      // Input comes only from the window's own session.
      if (!peer_session || *peer_session != own_session()) {
        a.status = frame_status::refused;
        break;
      }
      const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(q.handle));
      const auto action = static_cast<input_action>(q.code);
      if (action == input_action::keys) {
        a.status = deliver_keys(window, q.text);
      } else if (q.code <= static_cast<std::uint32_t>(input_action::right_click)) {
        a.status = deliver_click(window, q.x, q.y, action);
      } else {
        a.status = frame_status::bad_keys;
      }
      break;
    }
  }
  return a;
}

}  // namespace plx::platform::detail
