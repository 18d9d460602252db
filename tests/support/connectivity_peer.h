// The connectivity service's peer process (peers/connectivity_peer.cpp) as a test drives it: installed on the
// test's machine and started with its standard streams on pipes, its endpoint wired to the test process's
// endpoint `client` (which must run first). Answer lines are read in order, blocking (ctest's timeout ends a
// test whose line never comes); the "asked" and "event" lines met on the way are kept.
//
// Threading: one test thread uses an object.
#pragma once

#include <string>
#include <vector>

#include "tests/support/piped_peer.h"

namespace plx::testing {

class connectivity_peer final : public piped_peer {
 public:
  // `answer`: the JSON text answered to the connectivity query, or "refuse".
  connectivity_peer(const temp_machine& machine, const std::wstring& name, const std::wstring& client,
                    const std::string& answer);

  // Broadcasts "app.nixo.initialized" in the peer; returns once it was sent.
  void initialized();
  // Broadcasts "app.nixo.global.connectivity_changed" with `content` (JSON text, malformed included, or "-"
  // for no data); returns once it was sent.
  void changed(const std::string& content);
  // The answer to the connectivity query from now on.
  void answer(const std::string& answer);

  // The number of connectivity queries seen so far (without waiting).
  std::size_t queries() const { return asked_.size(); }
  // Reads on until `n` queries came; their input texts.
  const std::vector<std::string>& wait_for_queries(std::size_t n);
  // Reads on until an event of `path` reached the peer; its text.
  std::string wait_for_event(const std::string& path);

 private:
  // The "asked" and "event" lines.
  bool keep(const line& fields) override;

  std::vector<std::string> asked_;
  std::vector<line> events_;
};

}  // namespace plx::testing
