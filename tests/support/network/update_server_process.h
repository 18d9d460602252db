// The update-server program (tools/update_server) run from a test: started with its arguments, its output
// going to a host file, so that the port and the request lines can be read at any time without a pipe that
// a program of the machine might inherit. Ended with SIGTERM when the object goes.
//
// Thread safety: one test thread uses an object.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plx::testing::net {

class update_server_process {
 public:
  // Starts `program` with `arguments`, its output into `output`; waits until it printed its port (0 when it
  // ended or did not print one within a minute of real time).
  update_server_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& output);
  ~update_server_process();
  update_server_process(const update_server_process&) = delete;
  update_server_process& operator=(const update_server_process&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // Every line printed so far.
  std::vector<std::string> lines() const;
  // The request lines ("GET /name...") that came since the last mark: asks for a mark and waits until it is
  // printed, so that every request made before the call is among them.
  std::vector<std::string> requests_since_mark();
  // Waits until a line starts with `prefix`, up to a minute of real time.
  bool wait_for_line(const std::string& prefix) const;
  // SIGTERM (0: none, it ends by itself) and the exit code; -1 when it did not end normally.
  int end(int signal);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::filesystem::path output_;
  std::uint16_t port_ = 0;
  int marks_ = 0;
  std::size_t marked_line_ = 0;  // lines before the last mark
};

}  // namespace plx::testing::net
