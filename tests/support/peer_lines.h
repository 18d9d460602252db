// The line protocol of the test peers driven on standard input: a field made to fit on one tab-separated line,
// a whole line written at once (flushed, never interleaved with another thread's), and bytes as lower-case
// hexadecimal both ways.
//
// Threading: say() from any thread; the rest are pure functions.
#pragma once

#include <cstdint>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace plx::testing {

// Tabs and line breaks become blanks.
inline std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

inline void say(const std::string& line) {
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  std::cout << line << '\n' << std::flush;
}

inline std::string hex_of(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// Pairs of hexadecimal digits; a last odd digit is left out.
inline std::vector<std::uint8_t> bytes_of_hex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

}  // namespace plx::testing
