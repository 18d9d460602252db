// Test helpers for the wire messages: hexadecimal byte texts, hand-built tags and varints for inputs, and the
// sized-buffer serialization that the messages' users perform.
#pragma once

#include <cstdint>
#include <string>

#include <google/protobuf/message_lite.h>

namespace plx::messages::testing {

// "08 AC 02" -> the three bytes; spaces are ignored.
inline std::string bytes(const std::string& hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline std::string hex(const std::string& data) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : data) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

inline std::string varint(std::uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

enum wire_type { wire_varint = 0, wire_length = 2 };

inline std::string tag(int field, wire_type type) { return varint(std::uint64_t(field) << 3 | type); }

// As the messages' users serialize: size a buffer to the computed size and write into it, without the
// required-field check (which stops the process in the lite runtime).
inline std::string serialize(const google::protobuf::MessageLite& message) {
  std::string out(message.ByteSizeLong(), '\0');
  if (!message.SerializePartialToArray(out.data(), static_cast<int>(out.size()))) return "<failed>";
  return out;
}

}  // namespace plx::messages::testing
