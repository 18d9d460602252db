// One NTP exchange in the manner of SNTP: a 48-byte request (0x08, then zeros) to the server's UDP port 123,
// one reply of at least 48 bytes from that very address and port, whose receive (T2) and transmit (T3)
// timestamps are read; and the time sample computed from an exchange with the steady readings around it.
//
// Threading: a client is made, used for one exchange and dropped by one thread; ComputeSample is a pure
// function apart from its log lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "remote/corvil/net_api/api_loader.h"

namespace plx::ntp_time {

// Steady readings in nanoseconds (the machine's performance counter), NTP timestamps as received.
struct NtpExchange {
  std::int64_t t1 = 0;  // before the request was sent
  std::int64_t t4 = 0;  // after the reply arrived
  std::uint64_t receive_seconds = 0;
  std::uint64_t receive_fraction = 0;
  std::uint64_t transmit_seconds = 0;
  std::uint64_t transmit_fraction = 0;
};

// The server's time at t4: 100-ns units since 1970.
struct NtpSample {
  std::int64_t time = 0;
  bool valid = false;
};

inline constexpr std::uint64_t k_ntp_to_unix_seconds = 2208988800ULL;
inline constexpr std::int64_t k_last_valid_unix_second = 2082758400;  // 2036-01-01 00:00:00 UTC
inline constexpr int k_ntp_timeout_ms = 3000;

// The machine's performance counter in nanoseconds.
std::int64_t SteadyNanoseconds();

class NtpClient {
 public:
  explicit NtpClient(std::string host);
  ~NtpClient();
  NtpClient(const NtpClient&) = delete;
  NtpClient& operator=(const NtpClient&) = delete;

  // plx::exceptions::error with the resolver's or the socket library's code (10060 when no reply comes in
  // 3000 ms, -1 without a last error), 11 for a reply shorter than 48 bytes.
  NtpExchange Query();

 private:
  DWORD Exchange(std::string& reply);

  ip::api_scope sockets_;
  bool started_ = false;
  std::string host_;
};

// T2 and T3 of a reply (offsets 32 to 47, big-endian); plx::exceptions::error 11 for fewer than 48 bytes.
void ReadReply(const std::string& reply, NtpExchange& exchange);

// Round-trip delay (t4 - t1) - (T3 - T2); estimate T3 + delay / 2. Invalid outside 1 to 2082758400 Unix
// seconds ("incorrect NTP time {} returned").
NtpSample ComputeSample(const NtpExchange& exchange);

}  // namespace plx::ntp_time
