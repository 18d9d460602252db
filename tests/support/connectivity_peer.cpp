// The connectivity peer as the tests drive it (see connectivity_peer.h).
#include "tests/support/connectivity_peer.h"

#include <gtest/gtest.h>

namespace plx::testing {

connectivity_peer::connectivity_peer(const temp_machine& machine, const std::wstring& name,
                                     const std::wstring& client, const std::string& answer)
    : piped_peer(machine, "connectivity_peer", name + L" " + client + L" " + quoted(answer)) {}

void connectivity_peer::initialized() {
  send("initialized");
  next("sent");
}

void connectivity_peer::changed(const std::string& content) {
  send("changed " + content);
  next("sent");
}

void connectivity_peer::answer(const std::string& answer) {
  send("answer " + answer);
  next("answer");
}

const std::vector<std::string>& connectivity_peer::wait_for_queries(std::size_t n) {
  while (asked_.size() < n) {
    const line fields = read();
    if (fields.empty()) {
      ADD_FAILURE() << "the connectivity peer ended before " << n << " queries";
      break;
    }
    if (!keep(fields)) ADD_FAILURE() << "the connectivity peer wrote \"" << fields[0] << "\" while queries were awaited";
  }
  return asked_;
}

std::string connectivity_peer::wait_for_event(const std::string& path) {
  for (;;) {
    for (const line& e : events_) {
      if (e.size() > 2 && e[1] == path) return e[2];
    }
    const line fields = read();
    if (fields.empty()) {
      ADD_FAILURE() << "the connectivity peer ended before the event " << path;
      return {};
    }
    if (!keep(fields)) ADD_FAILURE() << "the connectivity peer wrote \"" << fields[0] << "\" while " << path
                                     << " was awaited";
  }
}

bool connectivity_peer::keep(const line& fields) {
  if (fields[0] == "asked") {
    asked_.push_back(fields.size() > 1 ? fields[1] : "");
    return true;
  }
  if (fields[0] == "event") {
    events_.push_back(fields);
    return true;
  }
  return false;
}

}  // namespace plx::testing
