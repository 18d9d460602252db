// The telemetry peer (tests/peers/telemetry_peer.cpp) in its standalone, private or forwarder mode as the
// tests drive it: installed on the test's machine, started with its standard streams on pipes, one command a
// line and its answer line read back (blocking: ctest's timeout ends a test whose line never comes).
//
// Threading: one test thread uses an object.
#pragma once

#include <string>
#include <vector>

#include "tests/support/network/telemetry_collector.h"
#include "tests/support/piped_peer.h"

namespace plx::tolbin_client::testing {

class telemetry_peer final : public plx::testing::piped_peer {
 public:
  telemetry_peer(const plx::testing::temp_machine& machine, const std::wstring& arguments)
      : piped_peer(machine, "telemetry_peer", arguments) {}
  // Sends `command` and returns its answer, a failure unless it starts with `word`.
  line ask(const std::string& command, const std::string& word) {
    send(command);
    return next(word);
  }
  // The events waiting in the standalone peer's queue of "<product> <user> <format>".
  std::size_t pending(const std::string& where) { return number(ask("pending " + where, "pending")); }
  // The periodic runs the standalone peer's sender ended.
  std::size_t runs() { return number(ask("runs", "runs")); }

 private:
  static std::size_t number(const line& answer) { return answer.size() == 2 ? std::stoul(answer[1]) : 0; }
};

// Every record of the collector's format-1 posts, in order.
inline std::vector<tolbin_data::proto::Record> posted_records(const plx::testing::net::telemetry_collector& collector) {
  std::vector<tolbin_data::proto::Record> found;
  for (const auto& envelope : collector.v3_envelopes()) {
    for (const auto& record : envelope.record()) found.push_back(record);
  }
  return found;
}

}  // namespace plx::tolbin_client::testing
