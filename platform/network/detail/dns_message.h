// DNS messages as the machine's resolver reads them: the answer section of a response with owner names, and
// the query a test responder receives. Names are dotted texts without the final dot; compression pointers are
// followed a bounded number of times. Malformed input gives nullopt, never a read outside the bytes.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plx::platform::detail {

struct dns_record {
  std::string owner;
  std::uint16_t type = 0;  // 1 A, 5 CNAME, 28 AAAA; others are kept with empty data
  std::uint32_t ttl = 0;
  std::vector<std::uint8_t> address;  // A: 4 bytes, AAAA: 16 bytes
  std::string target;                 // CNAME
};

struct dns_message {
  std::uint16_t id = 0;
  bool response = false;
  std::uint8_t rcode = 0;
  std::string question;  // the first question's name
  std::uint16_t question_type = 0;
  std::vector<dns_record> answers;
};

std::optional<dns_message> parse_dns_message(const std::uint8_t* bytes, std::size_t size);

}  // namespace plx::platform::detail
