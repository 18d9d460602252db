// The windows socket's frames and the key texts of `machine key`: what goes in comes out, and what does not
// add up is refused whole.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gui/inspection/remote_input.h"
#include "platform/gui/inspection/window_frames.h"
#include "platform/gui/windows/window_input.h"

namespace {

using namespace plx::platform::detail;

std::optional<window_request> decode_request(const std::vector<std::uint8_t>& bytes) {
  const auto header = decode_header(bytes.data(), bytes.size(), max_request_body());
  if (!header || bytes.size() != k_frame_header_size + header->length) return std::nullopt;
  return decode_request_body(header->kind, bytes.data() + k_frame_header_size, header->length);
}

TEST(WindowFrames, RequestsAndAnswersComeBackWhole) {
  window_request q;
  q.kind = frame_kind::input;
  q.handle = 0x400018;
  q.code = static_cast<std::uint32_t>(input_action::keys);
  q.x = -5;
  q.y = 70000;
  q.lparam = -2;
  q.text = "a+b{ENTER}";
  const std::optional<window_request> back = decode_request(encode_request(q));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, frame_kind::input);
  EXPECT_EQ(back->handle, q.handle);
  EXPECT_EQ(back->code, q.code);
  EXPECT_EQ(back->x, -5);
  EXPECT_EQ(back->y, 70000);
  EXPECT_EQ(back->lparam, -2);
  EXPECT_EQ(back->text, q.text);

  window_answer a;
  a.status = frame_status::ok;
  a.width = 3;
  a.height = 2;
  a.pixels = {1, 2, 3, 4, 5, 0xFFFF0000u};
  a.text = "described";
  const std::vector<std::uint8_t> bytes = encode_answer(frame_kind::picture, a);
  const auto header = decode_header(bytes.data(), bytes.size(), max_answer_body(6));
  ASSERT_TRUE(header);
  const auto decoded = decode_answer_body(bytes.data() + k_frame_header_size, header->length, 6);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixels, a.pixels);
  EXPECT_EQ(decoded->text, "described");
  EXPECT_FALSE(decode_answer_body(bytes.data() + k_frame_header_size, header->length, 5))
      << "a picture larger than the bound is refused";
}

TEST(WindowFrames, MalformedFramesAreRefused) {
  window_request q;
  q.kind = frame_kind::picture;
  q.text = "xyz";
  const std::vector<std::uint8_t> good = encode_request(q);
  struct Row {
    const char* what;
    std::size_t offset;  // the byte changed
    std::uint32_t value;  // written there as 32 bits
  };
  const Row rows[] = {
      {"a wrong magic", 0, 0x12345678},
      {"an unknown kind", 4, 9},
      {"a body longer than a request may be", 8, 0xFFFFFFF0},
      {"a text longer than the body", k_frame_header_size + 40, 4},
      {"a text shorter than the body", k_frame_header_size + 40, 2},
      {"a text beyond the bound", k_frame_header_size + 40, 0x7FFFFFFF},
  };
  for (const Row& row : rows) {
    std::vector<std::uint8_t> bad = good;
    std::memcpy(bad.data() + row.offset, &row.value, sizeof(row.value));
    EXPECT_FALSE(decode_request(bad)) << row.what;
  }
  std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
  EXPECT_FALSE(decode_request(cut)) << "a short frame";

  window_answer a;
  a.width = 2;
  a.height = 2;
  a.pixels = {1, 2, 3};  // one pixel short of its size
  const std::vector<std::uint8_t> bytes = encode_answer(frame_kind::picture, a);
  EXPECT_FALSE(decode_answer_body(bytes.data() + k_frame_header_size, bytes.size() - k_frame_header_size, 100));
}

std::vector<std::pair<int, bool>> strokes(const char* text) {
  std::vector<std::pair<int, bool>> out;
  const std::optional<std::vector<key_stroke>> parsed = parse_key_text(text);
  if (!parsed) {
    ADD_FAILURE() << "not parsed: " << text;
    return out;
  }
  for (const key_stroke& k : *parsed) out.emplace_back(k.vk, k.up);
  return out;
}

TEST(KeyTexts, CharactersNamedKeysAndShift) {
  using v = std::vector<std::pair<int, bool>>;
  EXPECT_EQ(strokes("a1"), (v{{'A', false}, {'A', true}, {'1', false}, {'1', true}}));
  EXPECT_EQ(strokes("B"), (v{{VK_SHIFT, false}, {'B', false}, {'B', true}, {VK_SHIFT, true}}));
  EXPECT_EQ(strokes("+{TAB}"), (v{{VK_SHIFT, false}, {VK_TAB, false}, {VK_TAB, true}, {VK_SHIFT, true}}));
  EXPECT_EQ(strokes("{ENTER}{ESC}{ALT}"), (v{{VK_RETURN, false}, {VK_RETURN, true}, {VK_ESCAPE, false},
                                             {VK_ESCAPE, true}, {VK_MENU, false}, {VK_MENU, true}}));
  EXPECT_EQ(strokes("{F1}{F12}"), (v{{0x70, false}, {0x70, true}, {0x7B, false}, {0x7B, true}}));
  EXPECT_EQ(strokes("!"), (v{{VK_SHIFT, false}, {'1', false}, {'1', true}, {VK_SHIFT, true}}));
  for (const char* bad : {"{ENTER", "{NOPE}", "{F13}", "{F0}", "a+", "++a", "{}", "é", "~"}) {
    EXPECT_FALSE(parse_key_text(bad)) << bad;
  }
}

}  // namespace
