// The frames of a process's windows socket (platform/gui/detail/session_windows.h): one request from another
// process and one answer on each connection. A frame is a header (the magic "PLXW", its kind, the length of
// what follows) and a body: a request's fixed fields and a UTF-8 text; an answer's status, result, rectangle,
// text and, for a picture, width × height pixels of 32 bits. Everything is little-endian.
//
// Frames come from other processes and are outside input: every length is checked against the frame and
// bounded before anything is allocated, and a frame that does not add up is refused whole.
//
// Thread safety: plain functions over the caller's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plx::platform::detail {

enum class frame_kind : std::uint32_t { message = 1, picture = 2, input = 3, inspect = 4 };

// What an input request asks (in `code`).
enum class input_action : std::uint32_t { click = 0, double_click = 1, right_click = 2, keys = 3 };
// What an inspect request asks (in `code`).
enum class inspect_action : std::uint32_t { describe = 0, locate = 1 };

enum class frame_status : std::uint32_t {
  ok = 0,
  no_window = 1,     // the handle names no window of the process
  not_visible = 2,
  refused = 3,       // the requester is not of the window's session
  no_inspector = 4,
  not_found = 5,     // the inspector knows nothing the query names
  bad_keys = 6,      // the key text does not parse
  busy = 7,          // the window's thread did not answer in time
  not_input_desktop = 8,  // input for a window whose desktop is not the session's input desktop
};

constexpr std::size_t k_frame_header_size = 12;
// A request's body: its fixed fields and a text of at most k_max_frame_text bytes.
constexpr std::size_t k_request_fixed_size = 44;
constexpr std::size_t k_max_frame_text = 64 * 1024;
constexpr std::size_t k_answer_fixed_size = 40;

struct window_request {
  frame_kind kind = frame_kind::message;
  std::uint64_t handle = 0;  // the window's handle in the process asked
  std::uint32_t code = 0;    // message: 1 to send, 0 to post; input: input_action; inspect: inspect_action
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  std::int32_t x = 0;  // a click's client coordinates
  std::int32_t y = 0;
  std::string text;  // keys to type, or an inspector's query
};

struct window_answer {
  frame_status status = frame_status::ok;
  std::int64_t result = 0;  // a message's result
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // a located rectangle (client coordinates)
  std::uint32_t width = 0;   // a picture's size; its pixels are 0xAARRGGBB, top row first
  std::uint32_t height = 0;
  std::string text;  // an inspector's description
  std::vector<std::uint32_t> pixels;
};

std::vector<std::uint8_t> encode_request(const window_request& request);
std::vector<std::uint8_t> encode_answer(frame_kind kind, const window_answer& answer);

// A header's kind and body length; nullopt for a wrong magic, an unknown kind or a body longer than
// `max_body`.
struct frame_header {
  frame_kind kind;
  std::uint32_t length;
};
std::optional<frame_header> decode_header(const std::uint8_t* data, std::size_t size, std::size_t max_body);
// The body of a request of `kind`; nullopt unless its text length accounts for exactly the rest.
std::optional<window_request> decode_request_body(frame_kind kind, const std::uint8_t* data, std::size_t size);
// The body of an answer; a picture may hold at most `max_pixels` pixels, and the lengths must account for
// exactly the body.
std::optional<window_answer> decode_answer_body(const std::uint8_t* data, std::size_t size, std::uint64_t max_pixels);

// The largest body a request may have, and an answer with a picture of `max_pixels`.
constexpr std::size_t max_request_body() { return k_request_fixed_size + k_max_frame_text; }
constexpr std::size_t max_answer_body(std::uint64_t max_pixels) {
  return k_answer_fixed_size + k_max_frame_text + static_cast<std::size_t>(max_pixels) * 4;
}

}  // namespace plx::platform::detail
