// The service status peer (peers/service_status_peer.cpp) as a test drives it: installed on the test's machine
// and started with its standard streams on pipes, its primary endpoint named `name`, answering the main-status
// request with `color`. The "asked" lines met on the way are kept.
//
// Threading: one test thread uses an object.
#pragma once

#include <string>
#include <vector>

#include "tests/support/piped_peer.h"

namespace plx::testing {

class service_status_peer final : public piped_peer {
 public:
  // `color`: the JSON text of the answer's "color" member, or "refuse".
  service_status_peer(const temp_machine& machine, const std::wstring& name, const std::string& color);

  // Ends the peer and reads its output to the end: the path of every request it was asked.
  const std::vector<std::string>& requests_at_end();

 private:
  bool keep(const line& fields) override;

  std::vector<std::string> asked_;
};

}  // namespace plx::testing
