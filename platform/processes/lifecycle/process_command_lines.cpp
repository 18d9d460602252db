#include "platform/processes/detail/process_command_lines.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

std::filesystem::path record_path(std::int32_t pid, std::uint64_t start_ticks) {
  return current_machine().root() / "process_command_lines" /
         (std::to_string(pid) + "-" + std::to_string(start_ticks));
}

}  // namespace

void record_command_line(std::int32_t pid, std::uint64_t start_ticks, const std::wstring& command_line) {
  const std::filesystem::path path = record_path(pid, start_ticks);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << to_utf8(command_line);
}

bool recorded_command_line(std::int32_t pid, std::uint64_t start_ticks, std::wstring& command_line) {
  std::ifstream in(record_path(pid, start_ticks), std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  command_line = from_utf8(text);
  return true;
}

}  // namespace plx::platform::detail
