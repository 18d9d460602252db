// The settings peer as the tests drive it: a settings module in another process of the test's machine, on the
// RPC transport, started with its standard streams on pipes. Its answer lines are read in order, blocking
// (ctest's timeout ends a test whose line never comes); the log lines and change calls written on the way are
// kept (and the events it prints), so a test asks for them afterwards without depending on when they were
// written.
//
// Threading: one test thread uses an object.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/settings/src/property/settings.h"
#include "framework/strings/conversions.h"
#include "platform/objects/handles.h"
#include "platform/processes/processes.h"
#include "tests/support/hard_kill.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace plx::settings::testing {

using peer_line = std::vector<std::string>;

class settings_peer {
 public:
  // `folder`: the peer's data folder (a Windows path without blanks); `server`: the server's endpoint name,
  // for a client that delegates to it; `product_plugin`: the product's settings plug-in registered;
  // `into_service`: operations marshaled into the product's service.
  settings_peer(const plx::testing::temp_machine& machine, std::uint32_t mode, const std::wstring& folder,
                const std::wstring& name, const std::wstring& server = {}, const std::wstring& trust = L"all",
                bool product_plugin = false, bool into_service = false) {
    const plx::testing::piped_program started =
        start(machine, std::wstring(product_plugin ? L"--product-plugin " : L"") +
                           (into_service ? L"--into-service " : L"") + std::to_wstring(mode) + L" " + folder + L" " +
                           name + L" " + trust + (server.empty() ? L"" : L" " + server));
    in_ = started.input;
    out_ = started.output;
    process_ = started.process.hProcess;
    pid_ = started.process.dwProcessId;
    const peer_line first = next("ready");
    ready_ = first.size() == 2 && first[1] == std::to_string(pid_);
  }

  ~settings_peer() {
    if (process_) {
      send("exit");
      if (WaitForSingleObject(process_, 60000) != WAIT_OBJECT_0) TerminateProcess(process_, 0);
      WaitForSingleObject(process_, INFINITE);
      CloseHandle(process_);
    }
    CloseHandle(in_);
    CloseHandle(out_);
  }

  settings_peer(const settings_peer&) = delete;
  settings_peer& operator=(const settings_peer&) = delete;

  // The peer with `arguments`, its image installed in the machine first.
  static plx::testing::piped_program start(const plx::testing::temp_machine& machine, const std::wstring& arguments) {
    const std::filesystem::path image = machine.host_c("Program Files/Test/settings_peer.exe");
    if (!std::filesystem::exists(image)) plx::testing::install_peer(image, "settings_peer");
    return plx::testing::start_piped_program(L"\"C:\\Program Files\\Test\\settings_peer.exe\" " + arguments);
  }

  bool ready() const { return ready_; }
  DWORD pid() const { return pid_; }

  // Writes one command of tab-separated fields.
  void send(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
    send(line);
  }
  void send(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(in_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  }

  // The next answer line starting with `word` ("failed" lines are answers too: the test sees them as such);
  // log and change lines on the way are kept. Empty when the output ended first.
  peer_line next(const std::string& word) {
    for (;;) {
      peer_line fields = read_fields();
      if (fields.empty()) {
        ADD_FAILURE() << "the peer ended before \"" << word << "\"";
        return {};
      }
      if (keep(fields)) continue;
      if (fields[0] != word) ADD_FAILURE() << "the peer wrote \"" << joined(fields) << "\" before \"" << word << "\"";
      return fields;
    }
  }

  // Sends a command and returns its answer line.
  peer_line ask(const std::vector<std::string>& command, const std::string& answer) {
    send(command);
    return next(answer);
  }

  // Shorthands for the commands; each returns the answer's code (or -1000 when the answer is not the one asked
  // for), and a read its value text too.
  int read(const std::string& kind, const std::string& path, std::string* value = nullptr) {
    const peer_line got = ask({"read", kind, path}, "read");
    if (value) *value = got.size() > 2 ? got[2] : "";
    return code_of(got, "read");
  }
  int write(const std::string& kind, const std::string& path, const std::string& value = {}) {
    return code_of(ask({"write", kind, path, value}, "written"), "written");
  }
  int remove(const std::string& path) { return code_of(ask({"delete", path}, "deleted"), "deleted"); }
  // The peer's endpoint resends the requests of `mask` to `endpoint`.
  bool resend(const std::string& mask, const std::string& endpoint) {
    return !ask({"resend", mask, endpoint}, "resending").empty();
  }
  int enumerate(const std::string& path, std::vector<std::string>* found = nullptr) {
    const peer_line got = ask({"enumerate", path}, "enumerated");
    if (found) found->assign(got.size() > 2 ? got.begin() + 2 : got.end(), got.end());
    return code_of(got, "enumerated");
  }
  // The store's own value as "Variant(kind: text)", or "-".
  std::string raw(const std::string& path) {
    const peer_line got = ask({"raw", path}, "raw");
    return got.size() > 2 ? got[2] : "";
  }
  // 2 when the peer's value notification list covers the path, 1 its path-only list, else 0.
  int watching(const std::string& path) { return code_of(ask({"watching", path}, "watching"), "watching"); }
  // Lets the peer's bus finish its asynchronous handlers.
  void sync() { ask({"sync"}, "synced"); }

  // Log lines kept so far whose text holds `text`.
  std::size_t logged(const std::string& text) const {
    return static_cast<std::size_t>(std::count_if(logs_.begin(), logs_.end(), [&](const peer_line& l) {
      return l.size() > 3 && l[3].find(text) != std::string::npos;
    }));
  }
  const std::vector<peer_line>& logs() const { return logs_; }
  // The "heard" lines (announcements received) kept so far.
  const std::vector<peer_line>& heard() const { return heard_; }
  // The change lines ("changed" and "changed-value") kept so far.
  const std::vector<peer_line>& changes() const { return changes_; }
  // Reads on until `n` change lines are kept, and returns them.
  const std::vector<peer_line>& wait_for_changes(std::size_t n) {
    while (changes_.size() < n) {
      const peer_line fields = read_fields();
      if (fields.empty()) {
        ADD_FAILURE() << "the peer ended before " << n << " change calls";
        break;
      }
      if (!keep(fields)) ADD_FAILURE() << "the peer wrote \"" << joined(fields) << "\" while changes were awaited";
    }
    return changes_;
  }

  // Reads on until the `nth` "event" line of the routing and path whose text holds `text` is kept, and
  // returns it.
  peer_line wait_for_event(const std::string& routing, const std::string& path, const std::string& text = {},
                           std::size_t nth = 1) {
    for (;;) {
      std::size_t n = 0;
      for (const peer_line& e : events_) {
        if (e.size() > 3 && e[1] == routing && e[2] == path && e[3].find(text) != std::string::npos && ++n == nth) {
          return e;
        }
      }
      const peer_line fields = read_fields();
      if (fields.empty()) {
        ADD_FAILURE() << "the peer ended before the event " << path;
        return {};
      }
      if (!keep(fields)) ADD_FAILURE() << "the peer wrote \"" << joined(fields) << "\" while " << path << " was awaited";
    }
  }
  std::size_t events_of(const std::string& path) const {
    return static_cast<std::size_t>(
        std::count_if(events_.begin(), events_.end(), [&](const peer_line& e) { return e.size() > 2 && e[2] == path; }));
  }

  // Ends the process at once (SIGKILL): no exit code, no cleanup of its own.
  bool kill() {
    const bool killed = plx::testing::kill_hard(process_);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
    return killed;
  }

 private:
  static std::string joined(const peer_line& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) text += (i ? " " : "") + fields[i];
    return text;
  }
  static int code_of(const peer_line& got, const std::string& word) {
    return got.size() > 1 && got[0] == word ? std::stoi(got[1]) : -1000;
  }

  bool keep(const peer_line& fields) {
    if (fields[0] == "log") {
      logs_.push_back(fields);
      return true;
    }
    if (fields[0] == "heard") {
      heard_.push_back(fields);
      return true;
    }
    if (fields[0] == "changed" || fields[0] == "changed-value") {
      changes_.push_back(fields);
      return true;
    }
    if (fields[0] == "event") {
      events_.push_back(fields);
      return true;
    }
    return false;
  }

  peer_line read_fields() { return plx::testing::read_tab_fields(out_); }

  HANDLE process_ = nullptr;
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
  DWORD pid_ = 0;
  bool ready_ = false;
  std::vector<peer_line> logs_;
  std::vector<peer_line> changes_;
  std::vector<peer_line> heard_;
  std::vector<peer_line> events_;
};

}  // namespace plx::settings::testing
