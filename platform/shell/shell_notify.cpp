// The machine's shell log.
#include "platform/shell/shell_notify.h"

#include <fstream>
#include <sstream>
#include <string>

#include <json/reader.h>
#include <json/writer.h>

#include "platform/machine/detail/host_file_lock.h"
#include "platform/machine/machine.h"
#include "platform/shell/detail/shell_log.h"
#include "platform/shell/recycle_bin.h"
#include "platform/machine/time/time.h"

namespace {

using plx::platform::current_machine;

class shell_log_lock : public plx::platform::detail::host_file_lock {
 public:
  shell_log_lock() : host_file_lock(current_machine().root() / ".shell.lock") {}
};

}  // namespace

namespace plx::platform::detail {

std::uint64_t shell_log_time() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

void append_shell_log_line(const Json::Value& line) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  shell_log_lock guard;
  std::ofstream out(current_machine().root() / "shell.log", std::ios::app | std::ios::binary);
  out << Json::writeString(b, line) << "\n";
}

std::vector<Json::Value> read_shell_log() {
  std::vector<Json::Value> out;
  shell_log_lock guard;
  std::ifstream in(current_machine().root() / "shell.log", std::ios::binary);
  std::string text;
  Json::CharReaderBuilder b;
  while (std::getline(in, text)) {
    Json::Value v;
    std::string errors;
    std::istringstream s(text);
    if (Json::parseFromStream(b, s, &v, &errors) && v.isObject()) out.push_back(std::move(v));
  }
  return out;
}

}  // namespace plx::platform::detail

void WINAPI SHChangeNotify(LONG event_id, UINT flags, LPCVOID, LPCVOID) {
  Json::Value line;
  line["event"] = static_cast<Json::Int>(event_id);
  line["flags"] = static_cast<Json::UInt>(flags);
  line["time"] = static_cast<Json::UInt64>(plx::platform::detail::shell_log_time());
  plx::platform::detail::append_shell_log_line(line);
}

namespace plx::platform {

std::vector<shell_notification> recorded_shell_notifications() {
  std::vector<shell_notification> out;
  for (const Json::Value& v : detail::read_shell_log()) {
    if (v.isMember("call")) continue;  // a recorded shell call (recycle_bin.h), not a notification
    out.push_back(shell_notification{static_cast<LONG>(v["event"].asInt()), v["flags"].asUInt(), v["time"].asUInt64()});
  }
  return out;
}

std::vector<shell_call> recorded_shell_calls() {
  std::vector<shell_call> out;
  for (const Json::Value& v : detail::read_shell_log()) {
    if (!v.isMember("call")) continue;
    out.push_back(shell_call{v["call"].asString(), v["root"].asString(), v["flags"].asUInt(), v["time"].asUInt64()});
  }
  return out;
}

}  // namespace plx::platform
