// The endpoint peer as the tests drive it: started as a program of the machine with its standard streams
// on pipes, it reports each line it writes; the tests read its lines in order (blocking, no time limit of
// their own) and keep the event lines seen on the way. Suspended, resumed and killed only through
// tests/support.
//
// Threading: one test thread uses an object.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/strings/conversions.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "routing/rpc/endpoint_descr.h"
#include "tests/support/hard_kill.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace plx::event_routing::rpc::testing {

// One "event" line of the peer.
struct peer_event {
  std::string routing;  // "main" or "rpc_adhoc"
  std::string path;
  std::string type;
  std::string text;
  std::map<std::string, std::pair<std::int64_t, std::string>> parameters;

  bool has(const std::string& name) const { return parameters.count(name) != 0; }
  std::int64_t number(const std::string& name) const { return has(name) ? parameters.at(name).first : 0; }
  std::string text_of(const std::string& name) const { return has(name) ? parameters.at(name).second : ""; }
};

class endpoint_peer {
 public:
  // `arguments` after the program: the primary endpoint's name (no spaces), the trust rule and options.
  // `program` is another peer program speaking the same lines (the cross-product tests' product peer).
  endpoint_peer(const plx::testing::temp_machine& machine, const std::wstring& primary, const std::wstring& trust,
                const std::wstring& options = {}, const std::string& program = "endpoint_peer")
      : name_(primary) {
    const std::filesystem::path image = machine.host_c("Program Files/Test/" + program + ".exe");
    if (!std::filesystem::exists(image)) plx::testing::install_peer(image, program);
    const std::wstring windows_image = L"C:\\Program Files\\Test\\" + std::wstring(program.begin(), program.end()) + L".exe";
    const plx::testing::piped_program started =
        plx::testing::start_piped_program(L"\"" + windows_image + L"\" " + primary + L" " + trust + L" " + options);
    in_ = started.input;
    out_ = started.output;
    process_ = started.process.hProcess;
    pid_ = started.process.dwProcessId;
    const std::vector<std::string> first = next("ready");
    ready_ = first.size() == 2 && first[1] == std::to_string(pid_);
  }

  ~endpoint_peer() {
    if (process_) {
      resume();
      TerminateProcess(process_, 0);
      WaitForSingleObject(process_, INFINITE);
      CloseHandle(process_);
    }
    CloseHandle(in_);
    CloseHandle(out_);
  }

  endpoint_peer(const endpoint_peer&) = delete;
  endpoint_peer& operator=(const endpoint_peer&) = delete;

  // Whether it reported "ready" with its process id.
  bool ready() const { return ready_; }
  DWORD pid() const { return pid_; }
  HANDLE process() const { return process_; }
  full_endpoint_descr primary() const { return {endpoint_descr{name_, endpoint_kind_global, {}}, 0}; }

  // Writes a command line.
  void send(const std::string& command) {
    const std::string line = command + "\n";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(in_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
  }

  // The fields of the next line that starts with `word` (the event lines before it are kept; any other line
  // before it is a failure); empty when the peer's output ended first.
  std::vector<std::string> next(const std::string& word) {
    for (;;) {
      const std::vector<std::string> fields = read_fields();
      if (fields.empty()) {
        ADD_FAILURE() << "the peer ended before \"" << word << "\"";
        return {};
      }
      if (fields[0] == word) return fields;
      if (fields[0] == "event") {
        events_.push_back(parse_event(fields));
      } else {
        ADD_FAILURE() << "the peer wrote \"" << fields[0] << (fields.size() > 1 ? " " + fields[1] : "")
                      << "\" before \"" << word << "\"";
        if (word == "ready") return fields;
      }
    }
  }

  // Sends a command and returns the second field of its answer ("opened 1" gives "1").
  std::string ask(const std::string& command, const std::string& answer) {
    send(command);
    const std::vector<std::string> fields = next(answer);
    return fields.size() > 1 ? fields[1] : "";
  }

  // Reads until an event of the path whose data text is `text` arrived on the routing, and returns it.
  peer_event wait_for_event(const std::string& routing, const std::string& path, const std::string& text) {
    for (std::size_t seen = 0;;) {
      for (; seen < events_.size(); ++seen) {
        const peer_event& e = events_[seen];
        if (e.routing == routing && e.path == path && e.text == text) return e;
      }
      const std::vector<std::string> fields = read_fields();
      if (fields.empty() || fields[0] != "event") {
        ADD_FAILURE() << "no event " << path << " before " << (fields.empty() ? "the end" : fields[0]);
        return {};
      }
      events_.push_back(parse_event(fields));
    }
  }

  // Every event line so far, after the peer's bus has run its handlers for what it received.
  const std::vector<peer_event>& sync() {
    send("sync");
    next("synced");
    return events_;
  }

  // The events so far of the path on the routing.
  std::vector<peer_event> events_of(const std::string& routing, const std::string& path) const {
    std::vector<peer_event> found;
    for (const peer_event& e : events_) {
      if (e.routing == routing && e.path == path) found.push_back(e);
    }
    return found;
  }

  bool kill() { return plx::testing::kill_hard(process_); }
  bool suspend() { return suspended_ = plx::testing::suspend_hard(process_); }
  bool resume() {
    if (!suspended_) return true;
    suspended_ = false;
    return plx::testing::resume_hard(process_);
  }

 private:
  std::vector<std::string> read_fields() { return plx::testing::read_tab_fields(out_); }

  static peer_event parse_event(const std::vector<std::string>& fields) {
    peer_event e;
    if (fields.size() > 1) e.routing = fields[1];
    if (fields.size() > 2) e.path = fields[2];
    if (fields.size() > 3) e.type = fields[3];
    if (fields.size() > 4) e.text = fields[4];
    for (std::size_t i = 5; i < fields.size(); ++i) {
      const std::size_t equals = fields[i].find('=');
      const std::size_t bar = fields[i].find('|', equals);
      if (equals == std::string::npos || bar == std::string::npos) continue;
      e.parameters[fields[i].substr(0, equals)] = {std::strtoll(fields[i].c_str() + equals + 1, nullptr, 10),
                                                   fields[i].substr(bar + 1)};
    }
    return e;
  }

  std::wstring name_;
  HANDLE process_ = nullptr;
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
  DWORD pid_ = 0;
  bool ready_ = false;
  bool suspended_ = false;
  std::vector<peer_event> events_;
};

}  // namespace plx::event_routing::rpc::testing
