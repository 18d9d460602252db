// Encoding and checked decoding of the windows socket's frames.
#include "platform/gui/inspection/window_frames.h"

#include <cstring>

namespace plx::platform::detail {

namespace {

// Frames are written field after field by `writer` and taken back in the same order by `reader`,
// which refuses to go past its end. The encoders build the body first and `framed` then puts the
// header before it, because the header carries the body's length. A receiver runs decode_header
// first, to learn the kind and length, and then one of the body decoders on the bytes that follow.
// The field orders of encoding and decoding are a pair: a change to one needs the same change in
// the other and in the header's fixed sizes.
constexpr std::uint32_t k_magic = 0x57584C50;  // "PLXW"

class writer {
 public:
  // The type of the argument decides the width on the wire, which is why sizes and enums are cast
  // to 32 bits by the callers. Fields follow each other without padding.
  template <typename T>
  void put(T value) {
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));  // the hosts we build for are little-endian
  }
  void put_bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
  }
  std::vector<std::uint8_t> out;
};

// Reads from bytes it does not own: the buffer must outlive the reader and the pointers `take`
// returns.
class reader {
 public:
  reader(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
  template <typename T>
  bool get(T& value) {
    // A short read changes neither the value nor the position, so callers can chain reads and stop
    // at the first that fails.
    if (left_ < sizeof(T)) return false;
    std::memcpy(&value, data_, sizeof(T));
    data_ += sizeof(T);
    left_ -= sizeof(T);
    return true;
  }
  const std::uint8_t* take(std::size_t size) {
    // Compared with what is left, not by adding to the pointer, so a huge size cannot overflow.
    if (left_ < size) return nullptr;
    const std::uint8_t* p = data_;
    data_ += size;
    left_ -= size;
    return p;
  }
  std::size_t left() const { return left_; }

 private:
  const std::uint8_t* data_;
  std::size_t left_;
};

// A request with the text "hi" has a body of 44 + 2 = 46 bytes and so a frame of 12 + 46 = 58.
std::vector<std::uint8_t> framed(frame_kind kind, std::vector<std::uint8_t> body) {
  writer w;
  // In little-endian order this goes out as the bytes 50 4C 58 57, the letters "PLXW".
  w.put(k_magic);
  w.put(static_cast<std::uint32_t>(kind));
  w.put(static_cast<std::uint32_t>(body.size()));
  w.put_bytes(body.data(), body.size());
  return std::move(w.out);
}

// Must follow the values of frame_kind: a kind added there is refused by both decoders that ask
// here until this range includes it.
bool known_kind(std::uint32_t kind) { return kind >= 1 && kind <= 4; }

}  // namespace

std::vector<std::uint8_t> encode_request(const window_request& request) {
  writer w;
  w.put(request.handle);
  w.put(request.code);
  w.put(request.message);
  w.put(request.wparam);
  w.put(request.lparam);
  w.put(request.x);
  w.put(request.y);
  w.put(static_cast<std::uint32_t>(request.text.size()));
  w.put_bytes(request.text.data(), request.text.size());
  // The kind travels only in the header, so decode_request_body has to be given it.
  return framed(request.kind, std::move(w.out));
}

std::vector<std::uint8_t> encode_answer(frame_kind kind, const window_answer& answer) {
  writer w;
  w.put(static_cast<std::uint32_t>(answer.status));
  w.put(static_cast<std::uint32_t>(answer.text.size()));
  w.put(answer.result);
  w.put(answer.left);
  w.put(answer.top);
  w.put(answer.right);
  w.put(answer.bottom);
  w.put(answer.width);
  w.put(answer.height);
  w.put_bytes(answer.text.data(), answer.text.size());
  // No pixel count is sent. The decoder expects width × height pixels, so an answer holding any
  // other number is refused.
  w.put_bytes(answer.pixels.data(), answer.pixels.size() * sizeof(std::uint32_t));
  return framed(kind, std::move(w.out));
}

std::optional<frame_header> decode_header(const std::uint8_t* data, std::size_t size, std::size_t max_body) {
  reader r(data, size);
  std::uint32_t magic = 0, kind = 0, length = 0;
  if (!r.get(magic) || !r.get(kind) || !r.get(length)) return std::nullopt;
  // The length is held against the limit here, before a caller uses it to make room for the body.
  if (magic != k_magic || !known_kind(kind) || length > max_body) return std::nullopt;
  return frame_header{static_cast<frame_kind>(kind), length};
}

std::optional<window_request> decode_request_body(frame_kind kind, const std::uint8_t* data, std::size_t size) {
  if (!known_kind(static_cast<std::uint32_t>(kind))) return std::nullopt;
  reader r(data, size);
  window_request q;
  q.kind = kind;
  std::uint32_t text_length = 0;
  if (!r.get(q.handle) || !r.get(q.code) || !r.get(q.message) || !r.get(q.wparam) || !r.get(q.lparam) ||
      !r.get(q.x) || !r.get(q.y) || !r.get(text_length)) {
    return std::nullopt;
  }
  // The text must fill the rest exactly, so surplus bytes are refused as well as missing ones: a
  // body of 50 bytes leaves 6 after the fixed fields, and text_length must be 6.
  if (text_length > k_max_frame_text || text_length != r.left()) return std::nullopt;
  const std::uint8_t* text = r.take(text_length);
  q.text.assign(reinterpret_cast<const char*>(text), text_length);
  return q;
}

std::optional<window_answer> decode_answer_body(const std::uint8_t* data, std::size_t size, std::uint64_t max_pixels) {
  reader r(data, size);
  window_answer a;
  std::uint32_t status = 0, text_length = 0;
  if (!r.get(status) || !r.get(text_length) || !r.get(a.result) || !r.get(a.left) || !r.get(a.top) ||
      !r.get(a.right) || !r.get(a.bottom) || !r.get(a.width) || !r.get(a.height)) {
    return std::nullopt;
  }
  // not_input_desktop is the highest status; one added after it is refused until this bound moves.
  if (status > static_cast<std::uint32_t>(frame_status::not_input_desktop) || text_length > k_max_frame_text) return std::nullopt;
  // Widened before multiplying: 65536 × 65536 would wrap to 0 in 32 bits and pass the limit below.
  const std::uint64_t pixels = static_cast<std::uint64_t>(a.width) * a.height;
  if (pixels > max_pixels) return std::nullopt;
  // For a 2 × 3 picture and a text of 5 bytes, 5 + 24 = 29 bytes must be left. Once this holds,
  // neither `take` below can return null.
  if (r.left() != text_length + pixels * 4) return std::nullopt;
  a.status = static_cast<frame_status>(status);
  const std::uint8_t* text = r.take(text_length);
  a.text.assign(reinterpret_cast<const char*>(text), text_length);
  a.pixels.resize(static_cast<std::size_t>(pixels));
  // Skipped without pixels, where the empty vector's data may be null.
  if (pixels) std::memcpy(a.pixels.data(), r.take(static_cast<std::size_t>(pixels) * 4), static_cast<std::size_t>(pixels) * 4);
  return a;
}

}  // namespace plx::platform::detail
