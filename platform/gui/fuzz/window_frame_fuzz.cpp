// Fuzz target: the windows socket's frame reader over arbitrary bytes, read both as a request and as an
// answer. Nothing may fault or read outside the input; a frame it accepts encodes back to the very bytes read.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gui/inspection/window_frames.h"

using namespace plx::platform::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t k_max_pixels = 1 << 16;
  const std::size_t body_max[] = {max_request_body(), max_answer_body(k_max_pixels)};
  for (int as_answer = 0; as_answer < 2; ++as_answer) {
    const auto header = decode_header(data, size, body_max[as_answer]);
    if (!header) continue;
    if (header->length > body_max[as_answer]) std::abort();
    if (size - k_frame_header_size < header->length) continue;  // the rest has not arrived
    const std::uint8_t* body = data + k_frame_header_size;
    std::vector<std::uint8_t> again;
    if (as_answer) {
      const auto answer = decode_answer_body(body, header->length, k_max_pixels);
      if (!answer) continue;
      if (answer->pixels.size() != static_cast<std::size_t>(answer->width) * answer->height) std::abort();
      again = encode_answer(header->kind, *answer);
    } else {
      const auto request = decode_request_body(header->kind, body, header->length);
      if (!request) continue;
      if (request->text.size() > k_max_frame_text) std::abort();
      again = encode_request(*request);
    }
    if (again.size() != k_frame_header_size + header->length) std::abort();
    for (std::size_t i = 0; i < again.size(); ++i) {
      if (again[i] != data[i]) std::abort();
    }
  }
  return 0;
}
