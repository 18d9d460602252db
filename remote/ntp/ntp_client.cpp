/*
 * Asks one NTP server for the time and turns the answer into an estimate of the current Unix time.
 * Query takes a steady reading, lets Exchange resolve the host, send one datagram and wait for one
 * reply, then takes a second reading and has ReadReply extract the server's timestamps.
 * ComputeSample works from the filled NtpExchange alone, without the network or the client.
 * Failures leave Exchange as codes and become exceptions in Query, while an implausible time comes
 * back as an invalid sample.
 */
#include "remote/ntp/ntp_client.h"

#include <fmt/format.h>

#include <cstring>
#include <new>
#include <vector>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/network/sockets/winsock.h"
#include "platform/windows.h"

namespace plx::ntp_time {

namespace {

constexpr std::size_t k_packet_size = 48;
const char* const k_client_tag = "ntp_client";
const char* const k_time_tag = "ntp_time";
constexpr const char* k_source = "6A1D3F20";

// The caller must make sure that at + 3 lies inside the string. The unsigned char cast keeps bytes
// from 0x80 up from being sign-extended over the higher bits; bytes 00 00 01 02 give 258.
std::uint64_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The fraction counts 1/2^32 seconds, and its product with 10^9 stays below 2^62, so 64 bits
// suffice. Seconds 2208988801 with fraction 0x80000000 give 1 s and 500000000 ns, 1500000000 in
// all.
std::int64_t UnixNanoseconds(std::uint64_t seconds, std::uint64_t fraction) {
  const std::int64_t whole = static_cast<std::int64_t>(seconds) - static_cast<std::int64_t>(k_ntp_to_unix_seconds);
  return whole * 1000000000LL + static_cast<std::int64_t>((fraction * 1000000000ULL) >> 32);
}

void LogInstant(const char* name, std::int64_t nanoseconds) {
  std::string text = "?";
  const std::int64_t seconds = nanoseconds / 1000000000LL;
  constexpr std::int64_t k_unix_epoch_filetime = 116444736000000000LL;
  // An instant before 1601 has no FILETIME: the sum below would turn negative and wrap when made
  // unsigned. It is logged as "?", as is one that Windows fails to convert.
  if (seconds >= -k_unix_epoch_filetime / 10000000) {
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds * 10000000LL + k_unix_epoch_filetime);
    const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    FILETIME local{};
    SYSTEMTIME t{};
    if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &t)) {
      text =
          fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond);
    }
  }
  log::Debug(log::LogSite(k_time_tag, k_source, __LINE__), "{}: {}", name, text);
}

}  // namespace

std::int64_t SteadyNanoseconds() {
  // Counted from the first reading of the process: the counter's origin is arbitrary and, in nanoseconds,
  // need not fit 64 bits.
  static const std::int64_t origin = [] {
    LARGE_INTEGER first{};
    QueryPerformanceCounter(&first);
    return static_cast<std::int64_t>(first.QuadPart);
  }();
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const __int128 f = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  // The product needs 128 bits: at 10 MHz, ticks times 10^9 would pass the signed 64-bit range
  // after about 922 seconds. 25000000 ticks at that rate give 2500000000 ns.
  return static_cast<std::int64_t>(static_cast<__int128>(count.QuadPart - origin) * 1000000000 / f);
}

// A nonzero result of acquire is only remembered here: Exchange then returns WSANOTINITIALISED,
// and the destructor skips the release.
NtpClient::NtpClient(std::string host) : host_(std::move(host)) { started_ = sockets_.acquire() == 0; }

NtpClient::~NtpClient() {
  if (started_) sockets_.release();
}

DWORD NtpClient::Exchange(std::string& reply) {
  if (!started_) return WSANOTINITIALISED;
  ip::detail::api_part& api = sockets_.loader()->sockets();
  const auto resolve = api.get_as<decltype(&getaddrinfo)>("getaddrinfo");
  const auto release = api.get_as<decltype(&freeaddrinfo)>("freeaddrinfo");
  const auto open = api.get_as<decltype(&WSASocketW)>("WSASocketW");
  const auto set_option = api.get_as<decltype(&setsockopt)>("setsockopt");
  const auto send_to = api.get_as<decltype(&sendto)>("sendto");
  const auto receive_from = api.get_as<decltype(&recvfrom)>("recvfrom");
  const auto close = api.get_as<decltype(&closesocket)>("closesocket");
  const auto last_error = api.get_as<decltype(&WSAGetLastError)>("WSAGetLastError");
  if (!resolve || !release) return ERROR_PROC_NOT_FOUND;

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* found = nullptr;
  if (const INT code = resolve(host_.c_str(), "ntp", &hints, &found); code != 0) return static_cast<DWORD>(code);
  SOCKET socket = INVALID_SOCKET;
  // Called as the argument of finish, so the last error is read before closesocket can change it.
  // A code of 0 would look like success to Query, hence -1 in its place.
  const auto socket_error = [&]() -> DWORD {
    const int code = last_error();
    if (code != 0) return static_cast<DWORD>(code);
    log::Error(log::LogSite(k_client_tag, k_source, __LINE__),
               "Socket error occurred but WSAGetLastError returned success");
    return static_cast<DWORD>(-1);
  };
  // Every return of Exchange from here on goes through finish, which frees the address list and
  // closes the socket if one was opened.
  const auto finish = [&](DWORD code) {
    if (socket != INVALID_SOCKET) close(socket);
    release(found);
    return code;
  };
  if (!found || !found->ai_addr || found->ai_addrlen < sizeof(sockaddr_in)) return finish(WSAHOST_NOT_FOUND);
  socket = open(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
  if (socket == INVALID_SOCKET) return finish(socket_error());
  const DWORD timeout = k_ntp_timeout_ms;
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    if (set_option(socket, SOL_SOCKET, option, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0) {
      return finish(socket_error());
    }
  }
  unsigned char request[k_packet_size] = {};
  request[0] = 0x08;  // leap indicator 0, version 1, mode 0
  if (send_to(socket, reinterpret_cast<const char*>(request), sizeof request, 0, found->ai_addr,
              static_cast<int>(found->ai_addrlen)) == SOCKET_ERROR) {
    return finish(socket_error());
  }
  std::vector<char> buffer;
  try {
    buffer.resize(k_packet_size);
  } catch (const std::bad_alloc&) {
    return finish(ERROR_NOT_ENOUGH_MEMORY);
  }
  sockaddr_in from{};
  int from_length = sizeof from;
  const int got = receive_from(socket, buffer.data(), static_cast<int>(buffer.size()), 0,
                               reinterpret_cast<sockaddr*>(&from), &from_length);
  if (got == SOCKET_ERROR) return finish(socket_error());
  // Only the server's own address and port may answer.
  const auto* to = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  // The first datagram decides: one from elsewhere ends the exchange with WSAECONNREFUSED, and no
  // second receive is tried.
  if (from.sin_family != AF_INET || from.sin_port != to->sin_port ||
      std::memcmp(&from.sin_addr, &to->sin_addr, sizeof from.sin_addr) != 0) {
    return finish(WSAECONNREFUSED);
  }
  reply.assign(buffer.data(), static_cast<std::size_t>(got));
  return finish(0);
}

NtpExchange NtpClient::Query() {
  NtpExchange exchange;
  exchange.t1 = SteadyNanoseconds();
  std::string reply;
  if (const DWORD code = Exchange(reply); code != 0) {
    throw plx::exceptions::error(plx::exceptions::error_formatted, static_cast<int>(code),
                                 "NTP exchange with {} failed: {}", host_, static_cast<int>(code));
  }
  exchange.t4 = SteadyNanoseconds();
  ReadReply(reply, exchange);
  return exchange;
}

void ReadReply(const std::string& reply, NtpExchange& exchange) {
  // This check covers the unchecked reads below, the last of which ends at byte 47; when it
  // throws, the exchange is left unchanged.
  if (reply.size() < k_packet_size) {
    throw plx::exceptions::error(plx::exceptions::error_formatted, ERROR_BAD_FORMAT, "NTP reply of {} bytes",
                                 reply.size());
  }
  exchange.receive_seconds = BigEndian32(reply, 32);
  exchange.receive_fraction = BigEndian32(reply, 36);
  exchange.transmit_seconds = BigEndian32(reply, 40);
  exchange.transmit_fraction = BigEndian32(reply, 44);
}

NtpSample ComputeSample(const NtpExchange& exchange) {
  const std::int64_t receive = UnixNanoseconds(exchange.receive_seconds, exchange.receive_fraction);
  const std::int64_t transmit = UnixNanoseconds(exchange.transmit_seconds, exchange.transmit_fraction);
  LogInstant("unixReceiveTimestamp", receive);
  LogInstant("unixTransmitTimestamp", transmit);
  // Each bracket subtracts readings of one clock, so the local counter and the server need no
  // common origin. Halving assumes that both directions take equally long: with 100 ms between t1
  // and t4 and 20 ms spent at the server, delay is 80 ms and the estimate is T3 plus 40 ms.
  const std::int64_t delay = (exchange.t4 - exchange.t1) - (transmit - receive);
  const std::int64_t estimate = transmit + delay / 2;
  const std::int64_t seconds = estimate / 1000000000LL;
  // The division truncates toward zero, so instants less than a second either side of 1970 give 0
  // and are rejected too.
  if (seconds < 1 || seconds > k_last_valid_unix_second) {
    log::Warning(log::LogSite(k_time_tag, k_source, __LINE__), "incorrect NTP time {} returned", seconds);
    return {};
  }
  return {estimate / 100, true};
}

}  // namespace plx::ntp_time
