// The bus service peer (peers/bus_service_peer.cpp) as a test drives it: its primary endpoint named `name`,
// asking the test process's endpoint `client` (which must run first) to resend its "app.*" requests to it.
// The "request" and "event" lines met on the way are kept.
//
// Threading: one test thread uses an object.
#pragma once

#include <string>
#include <vector>

#include "tests/support/piped_peer.h"

namespace plx::testing {

class bus_service_peer final : public piped_peer {
 public:
  // `script`: entries "answer:<path>=<JSON>", "refuse:<path>", "stall:<path>"; with a `token` the peer runs as
  // its user and in its session.
  bus_service_peer(const temp_machine& machine, const std::wstring& name, const std::wstring& client,
                   const std::vector<std::string>& script = {}, HANDLE token = nullptr);

  // Sends the command (fields joined by tabs) and reads on to the line that starts with `answer_word`.
  line command(const std::vector<std::string>& fields, const std::string& answer_word);

  // The requests seen so far, "<path> <input JSON>" each, without waiting.
  const std::vector<std::string>& requests() const { return requests_; }
  // The requests of every request line the peer wrote before this call.
  const std::vector<std::string>& requests_so_far();
  // Reads on until `n` requests came.
  const std::vector<std::string>& wait_for_requests(std::size_t n);
  // The events that reached the peer through a "listen" mask so far, "<path> <data type>" each, without
  // waiting.
  const std::vector<std::string>& events() const { return events_; }

 private:
  bool keep(const line& fields) override;
  static std::wstring arguments(const std::wstring& name, const std::wstring& client,
                                const std::vector<std::string>& script);

  std::vector<std::string> requests_;
  std::vector<std::string> events_;
};

}  // namespace plx::testing
