// The service status peer as the tests drive it (see service_status_peer.h).
#include "tests/support/service_status_peer.h"

namespace plx::testing {

service_status_peer::service_status_peer(const temp_machine& machine, const std::wstring& name,
                                         const std::string& color)
    : piped_peer(machine, "service_status_peer", name + L" " + quoted(color)) {}

const std::vector<std::string>& service_status_peer::requests_at_end() {
  finish();
  return asked_;
}

bool service_status_peer::keep(const line& fields) {
  if (fields[0] != "asked") return false;
  asked_.push_back(fields.size() > 1 ? fields[1] : "");
  return true;
}

}  // namespace plx::testing
