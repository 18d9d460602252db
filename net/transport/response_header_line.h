// The reader of response header lines as the transports collect them: one raw line (CR and LF anywhere
// dropped, spaces and tabs cut at both ends) becomes a name and a value, a line without a colon a name with no
// value; and the two header values the transfer rules read, "Content-Length" and the total of an unsatisfied
// "Content-Range" ("bytes */N"). Lines come from the network: anything malformed is simply no number.
//
// Threading: stateless.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plx::downloader {

struct HeaderLine {
  std::wstring name;
  std::wstring value;
  bool has_colon = false;
};

// The bytes are UTF-8; invalid sequences are replaced, never an error.
HeaderLine ReadHeaderLine(std::string_view bytes);

// True for a status line ("HTTP/1.1 200 OK"): the start of a new response of the transfer.
bool IsStatusLine(const HeaderLine& line);

// A decimal number that fits 32 bits, nothing else around it.
bool ReadContentLength(const std::wstring& value, std::uint32_t& length);

// "bytes */N" with N a decimal number that fits 32 bits (white space after "bytes" as HTTP allows).
bool ReadUnsatisfiedRangeTotal(const std::wstring& value, std::uint32_t& total);

}  // namespace plx::downloader
