// The telemetry collector as the tests stand it up: a strict HTTPS update server on 127.0.0.1 that answers the
// POSTs of "/receive3" (format 1) and "/v4/receive/gpb" (format 3) from a script, one answer per request in
// turn, and the pinning GET with 200. The bodies it got are inflated when they came gzip-compressed and decoded
// with the generated classes. A request it was not told about, or a scripted one that never came, fails the
// test (expect_server_satisfied).
//
// Thread safety: as update_server; every member may be called from any thread while it runs.
#pragma once

#include <string>
#include <vector>

#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "telemetry/messages/ostrel/ostrel.pb.h"
#include "tests/support/network/update_server.h"

namespace plx::testing::net {

class telemetry_collector {
 public:
  static constexpr const char* v3_path = "/receive3";
  static constexpr const char* v4_path = "/v4/receive/gpb";

  explicit telemetry_collector(const tls_identity& identity);

  update_server& server() { return server_; }
  std::uint16_t port() const { return server_.port(); }

  // 200 with "Receiver-Ack: 1"; a serialized Response with `success`.
  static answer v3_ack();
  static answer v4_reply(bool success = true);

  // The next POSTs of the path, one answer each in turn; exactly that many.
  void expect_posts(const std::string& path, std::vector<answer> answers);
  // GETs of the path (the pinning test request), answered 200.
  void expect_gets(const std::string& path, int times);

  // The POSTs of the path in the order they came, their bodies inflated where gzip-compressed.
  std::vector<http_request> posts(const std::string& path) const;
  std::vector<tolbin_data::proto::Envelope> v3_envelopes() const;
  std::vector<ostrel::proto::InternalEnvelopeWin> v4_envelopes() const;

  // The body without its gzip layer (as it is when it came without "Content-Encoding: gzip").
  static std::string plain_body(const http_request& request);
  // A body in the hexadecimal form the update-server program prints ("  body-hex: "), without its gzip
  // layer, which its first bytes show (the printed form carries no headers).
  static std::string plain_hex_body(const std::string& hex);

 private:
  update_server server_;
};

}  // namespace plx::testing::net
