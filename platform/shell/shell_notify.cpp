// The machine's shell log.
#include "platform/shell/shell_notify.h"

#include <fstream>
#include <sstream>
#include <string>

#include <json/reader.h>
#include <json/writer.h>

#include "platform/machine/detail/host_file_lock.h"
#include "platform/machine/machine.h"
#include "platform/machine/time/time.h"

namespace {

using plx::platform::current_machine;

class shell_log_lock : public plx::platform::detail::host_file_lock {
 public:
  shell_log_lock() : host_file_lock(current_machine().root() / ".shell.lock") {}
};

}  // namespace

void WINAPI SHChangeNotify(LONG event_id, UINT flags, LPCVOID, LPCVOID) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  Json::Value line;
  line["event"] = static_cast<Json::Int>(event_id);
  line["flags"] = static_cast<Json::UInt>(flags);
  line["time"] = static_cast<Json::UInt64>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  shell_log_lock guard;
  std::ofstream out(current_machine().root() / "shell.log", std::ios::app | std::ios::binary);
  out << Json::writeString(b, line) << "\n";
}

namespace plx::platform {

std::vector<shell_notification> recorded_shell_notifications() {
  std::vector<shell_notification> out;
  shell_log_lock guard;
  std::ifstream in(current_machine().root() / "shell.log", std::ios::binary);
  std::string text;
  Json::CharReaderBuilder b;
  while (std::getline(in, text)) {
    Json::Value v;
    std::string errors;
    std::istringstream s(text);
    if (!Json::parseFromStream(b, s, &v, &errors) || !v.isObject()) continue;
    out.push_back(shell_notification{static_cast<LONG>(v["event"].asInt()), v["flags"].asUInt(), v["time"].asUInt64()});
  }
  return out;
}

}  // namespace plx::platform
