// Fuzz target: an arbitrary datagram read as an NTP reply, with steady readings taken from its first bytes,
// and the sample computed from it. Nothing may crash or overflow; a short reply fails with code 11.
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "remote/ntp/ntp_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plx::ntp_time::NtpExchange exchange;
  if (size >= 16) {
    std::memcpy(&exchange.t1, data, 8);
    std::memcpy(&exchange.t4, data + 8, 8);
    // Steady readings of one process: within a day of each other, both counted from its start.
    exchange.t1 = static_cast<std::int64_t>(static_cast<std::uint64_t>(exchange.t1) % 86400000000000ULL);
    exchange.t4 = exchange.t1 + static_cast<std::int64_t>(static_cast<std::uint64_t>(exchange.t4) % 86400000000000ULL);
  }
  try {
    plx::ntp_time::ReadReply(std::string(reinterpret_cast<const char*>(data), size), exchange);
  } catch (const plx::exceptions::error& e) {
    if (e.code() != 11 || size >= 48) __builtin_trap();
    return 0;
  }
  const plx::ntp_time::NtpSample sample = plx::ntp_time::ComputeSample(exchange);
  if (sample.valid &&
      (sample.time < 10000000 || sample.time / 10000000 > plx::ntp_time::k_last_valid_unix_second + 1)) {
    __builtin_trap();
  }
  return 0;
}
