// The connectivity peer as the tests drive it (see connectivity_peer.h).
#include "tests/support/connectivity_peer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/program_output.h"

namespace plx::testing {

connectivity_peer::connectivity_peer(const temp_machine& machine, const std::wstring& name,
                                     const std::wstring& client, const std::string& answer) {
  const std::filesystem::path image = machine.host_c("Program Files/Test/connectivity_peer.exe");
  if (!std::filesystem::exists(image)) install_peer(image, "connectivity_peer");
  // The answer is one argument, its quotes escaped as a Windows command line takes them.
  std::wstring quoted;
  for (const char c : answer) quoted += c == '"' ? std::wstring(L"\\\"") : std::wstring(1, static_cast<wchar_t>(c));
  const piped_program started = start_piped_program(L"\"C:\\Program Files\\Test\\connectivity_peer.exe\" " + name +
                                                    L" " + client + L" \"" + quoted + L"\"");
  in_ = started.input;
  out_ = started.output;
  process_ = started.process.hProcess;
  pid_ = started.process.dwProcessId;
  const line first = next("ready");
  ready_ = first.size() == 2 && first[1] == std::to_string(pid_);
}

connectivity_peer::~connectivity_peer() {
  if (process_) {
    send("exit");
    if (WaitForSingleObject(process_, 60000) != WAIT_OBJECT_0) TerminateProcess(process_, 0);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
  if (in_) CloseHandle(in_);
  if (out_) CloseHandle(out_);
}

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
    const line fields = read_tab_fields(out_);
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
    const line fields = read_tab_fields(out_);
    if (fields.empty()) {
      ADD_FAILURE() << "the connectivity peer ended before the event " << path;
      return {};
    }
    if (!keep(fields)) ADD_FAILURE() << "the connectivity peer wrote \"" << fields[0] << "\" while " << path
                                     << " was awaited";
  }
}

void connectivity_peer::send(const std::string& command) {
  const std::string text = command + "\n";
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(in_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

connectivity_peer::line connectivity_peer::next(const std::string& word) {
  for (;;) {
    line fields = read_tab_fields(out_);
    if (fields.empty()) {
      ADD_FAILURE() << "the connectivity peer ended before \"" << word << "\"";
      return {};
    }
    if (keep(fields)) continue;
    if (fields[0] != word) {
      ADD_FAILURE() << "the connectivity peer wrote \"" << fields[0] << (fields.size() > 1 ? " " + fields[1] : "")
                    << (fields.size() > 2 ? " " + fields[2] : "") << "\" before \"" << word << "\"";
    }
    return fields;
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
