/*
 * Scripts the answers of a local HTTPS server and turns the requests it recorded back into
 * messages. Expectations are handed to the server before the client runs; afterwards posts()
 * filters a copy of its request list by method and path and strips gzip, and the envelope readers
 * parse what is left. Such a call decodes anew, so it reflects the requests received so far. A
 * body that does not inflate or parse throws.
 */
#include "tests/support/network/telemetry_collector.h"

#include <stdexcept>

#include <zlib.h>

namespace plx::testing::net {

namespace {

std::string inflate_gzip(const std::string& compressed) {
  z_stream z{};
  // 15 is the largest window, and the added 16 makes zlib expect a gzip header and trailer rather
  // than its own format.
  if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char chunk[16384];
  int result = Z_OK;
  // inflate returns Z_OK while it makes progress. A body that is empty or cut short ends in
  // Z_BUF_ERROR, so the loop stops and the check below throws.
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("the gzip body does not inflate");
  return out;
}

}  // namespace

telemetry_collector::telemetry_collector(const tls_identity& identity) : server_(identity) {}

answer telemetry_collector::v3_ack() {
  answer a;
  a.body = "Receiver-Ack: 1";
  return a;
}

answer telemetry_collector::v4_reply(bool success) {
  ostrel::proto::Response response;
  response.set_success(success);
  answer a;
  a.body = response.SerializeAsString();
  return a;
}

void telemetry_collector::expect_posts(const std::string& path, std::vector<answer> answers) {
  expectation e;
  e.method = "POST";
  e.path = path;
  // The count follows from the script: three answers mean exactly three POSTs. An empty list is
  // refused by expect_in_turn.
  e.times = static_cast<int>(answers.size());
  server_.expect_in_turn(e, std::move(answers));
}

void telemetry_collector::expect_gets(const std::string& path, int times) {
  expectation e;
  e.path = path;
  e.times = times;
  server_.expect(e, answer{});
}

std::string telemetry_collector::plain_body(const http_request& request) {
  return request.header("Content-Encoding") == "gzip" ? inflate_gzip(request.body) : request.body;
}

std::string telemetry_collector::plain_hex_body(const std::string& hex) {
  http_request request;
  // Two digits make a byte: "1f8b" gives 0x1F 0x8B. An odd last digit is dropped.
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    request.body.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
  }
  if (request.body.rfind("\x1f\x8b", 0) == 0) request.headers.emplace_back("Content-Encoding", "gzip");
  return plain_body(request);
}

std::vector<http_request> telemetry_collector::posts(const std::string& path) const {
  std::vector<http_request> found;
  // requests() returns a copy, so the bodies can be rewritten and moved out without touching the
  // server's record.
  for (http_request& r : server_.requests()) {
    if (r.method != "POST" || r.target != path) continue;
    r.body = plain_body(r);
    found.push_back(std::move(r));
  }
  return found;
}

std::vector<tolbin_data::proto::Envelope> telemetry_collector::v3_envelopes() const {
  std::vector<tolbin_data::proto::Envelope> envelopes;
  for (const http_request& r : posts(v3_path)) {
    tolbin_data::proto::Envelope e;
    if (!e.ParseFromString(r.body)) throw std::runtime_error("a format-1 body that does not parse");
    envelopes.push_back(std::move(e));
  }
  return envelopes;
}

std::vector<ostrel::proto::InternalEnvelopeWin> telemetry_collector::v4_envelopes() const {
  std::vector<ostrel::proto::InternalEnvelopeWin> envelopes;
  for (const http_request& r : posts(v4_path)) {
    ostrel::proto::InternalEnvelopeWin e;
    if (!e.ParseFromString(r.body)) throw std::runtime_error("a format-3 body that does not parse");
    envelopes.push_back(std::move(e));
  }
  return envelopes;
}

}  // namespace plx::testing::net
