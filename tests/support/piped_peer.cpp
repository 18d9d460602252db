// A peer program driven over its standard streams (see piped_peer.h).
#include "tests/support/piped_peer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/program_output.h"

namespace plx::testing {

piped_peer::piped_peer(const temp_machine& machine, const std::string& stem, const std::wstring& arguments,
                       HANDLE token)
    : stem_(stem) {
  const std::filesystem::path image = machine.host_c("Program Files/Test/" + stem + ".exe");
  if (!std::filesystem::exists(image)) install_peer(image, stem);
  const std::wstring path(stem.begin(), stem.end());
  const piped_program started =
      start_piped_program(L"\"C:\\Program Files\\Test\\" + path + L".exe\" " + arguments, token);
  in_ = started.input;
  out_ = started.output;
  process_ = started.process.hProcess;
  pid_ = started.process.dwProcessId;
  const line first = next("ready");
  ready_ = first.size() == 2 && first[1] == std::to_string(pid_);
}

piped_peer::~piped_peer() {
  if (process_) {
    send("exit");
    wait_for_end();
  }
  if (in_) CloseHandle(in_);
  if (out_) CloseHandle(out_);
}

void piped_peer::finish() {
  if (!process_) return;
  send("exit");
  for (line fields = read(); !fields.empty(); fields = read()) keep(fields);
  wait_for_end();
}

void piped_peer::wait_for_end() {
  if (WaitForSingleObject(process_, 60000) != WAIT_OBJECT_0) TerminateProcess(process_, 0);
  WaitForSingleObject(process_, INFINITE);
  CloseHandle(process_);
  process_ = nullptr;
}

void piped_peer::kill() {
  if (!process_) return;
  TerminateProcess(process_, 9);
  WaitForSingleObject(process_, INFINITE);
  CloseHandle(process_);
  process_ = nullptr;
}

std::wstring piped_peer::quoted(const std::string& text) {
  std::wstring out = L"\"";
  for (const char c : text) out += c == '"' ? std::wstring(L"\\\"") : std::wstring(1, static_cast<wchar_t>(c));
  return out + L"\"";
}

void piped_peer::send(const std::string& text) {
  const std::string with_end = text + "\n";
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(in_, with_end.data(), static_cast<DWORD>(with_end.size()), &written, nullptr));
}

piped_peer::line piped_peer::read() { return read_tab_fields(out_); }

piped_peer::line piped_peer::next(const std::string& word) {
  for (;;) {
    line fields = read();
    if (fields.empty()) {
      ADD_FAILURE() << "the " << stem_ << " ended before \"" << word << "\"";
      return {};
    }
    if (keep(fields)) continue;
    if (fields[0] != word) {
      ADD_FAILURE() << "the " << stem_ << " wrote \"" << fields[0] << (fields.size() > 1 ? " " + fields[1] : "")
                    << (fields.size() > 2 ? " " + fields[2] : "") << "\" before \"" << word << "\"";
    }
    return fields;
  }
}

}  // namespace plx::testing
