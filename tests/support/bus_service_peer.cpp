// The bus service peer as the tests drive it (see bus_service_peer.h).
#include "tests/support/bus_service_peer.h"

#include <gtest/gtest.h>

namespace plx::testing {

bus_service_peer::bus_service_peer(const temp_machine& machine, const std::wstring& name, const std::wstring& client,
                                   const std::vector<std::string>& script, HANDLE token)
    : piped_peer(machine, "bus_service_peer", arguments(name, client, script), token) {}

std::wstring bus_service_peer::arguments(const std::wstring& name, const std::wstring& client,
                                         const std::vector<std::string>& script) {
  std::wstring text = name + L" " + client;
  for (const std::string& entry : script) text += L" " + quoted(entry);
  return text;
}

bus_service_peer::line bus_service_peer::command(const std::vector<std::string>& fields, const std::string& answer_word) {
  std::string text;
  for (const std::string& field : fields) text += (text.empty() ? "" : "\t") + field;
  send(text);
  return next(answer_word);
}

const std::vector<std::string>& bus_service_peer::wait_for_requests(std::size_t n) {
  while (requests_.size() < n) {
    const line fields = read();
    if (fields.empty()) {
      ADD_FAILURE() << "the bus service peer ended before " << n << " requests";
      break;
    }
    if (!keep(fields)) ADD_FAILURE() << "the bus service peer wrote \"" << fields[0] << "\" while requests were awaited";
  }
  return requests_;
}

const std::vector<std::string>& bus_service_peer::requests_so_far() {
  command({"ping"}, "pong");
  return requests_;
}

bool bus_service_peer::keep(const line& fields) {
  const auto field = [&](std::size_t i) { return fields.size() > i ? fields[i] : std::string(); };
  if (fields[0] == "request") {
    requests_.push_back(field(1) + " " + field(2));
    return true;
  }
  if (fields[0] == "event") {
    events_.push_back(field(1) + " " + field(2));
    return true;
  }
  return false;
}

}  // namespace plx::testing
