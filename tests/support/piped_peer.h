// A peer program of the tests driven over its standard streams: installed on the test's machine under
// "C:\Program Files\Test\<stem>.exe", started with its streams on pipes, ready once it wrote "ready <pid>",
// given commands a line at a time and read a tab-separated line at a time (blocking: ctest's timeout ends a
// test whose line never comes). A driver of a peer derives from it and keeps the lines it wants on the way.
//
// Threading: one test thread uses an object.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {

class piped_peer {
 public:
  using line = std::vector<std::string>;

  // `arguments`: the command line after the program's quoted path; with a `token` the program runs as that
  // token's user and in its session.
  piped_peer(const temp_machine& machine, const std::string& stem, const std::wstring& arguments,
             HANDLE token = nullptr);
  // Sends "exit" and waits for the end (ending the process after 60 seconds).
  virtual ~piped_peer();
  piped_peer(const piped_peer&) = delete;
  piped_peer& operator=(const piped_peer&) = delete;

  bool ready() const { return ready_; }
  DWORD pid() const { return pid_; }
  // Ends the process at once, as a crash would (nothing it holds is released).
  void kill();
  // Sends "exit" and reads every line to the end of the output (the driver's `keep` sees each), then waits
  // for the process.
  void finish();

  // One argument of a Windows command line: quoted, its quotes escaped.
  static std::wstring quoted(const std::string& text);

 protected:
  void send(const std::string& text);
  // The next line, empty when the output ended.
  line read();
  // The next line that `keep` does not take; a failure when its first field is not `word` or the output ended.
  line next(const std::string& word);
  // Whether a line met on the way is the driver's to keep (and then skipped by next).
  virtual bool keep(const line&) { return false; }

 private:
  // Ends the process after 60 seconds unless it ended by itself.
  void wait_for_end();

  std::string stem_;
  HANDLE process_ = nullptr;
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
  DWORD pid_ = 0;
  bool ready_ = false;
};

}  // namespace plx::testing
