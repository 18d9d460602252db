// Stand-in for the offer tool, a program outside the system. Installed under any name ("plxOfferTool.exe",
// "~plxOfferTool.exe", a browser's image), it appends one JSON line to "<image without .exe>.log" beside
// itself: {"command_line": <its exact command line>, "elevation": <its token's elevation type>}, and exits
// with the code that "<image without .exe>.codes" gives for its first argument word: one "<word> <code>" a
// line (decimal or 0x hexadecimal, a 32-bit value), "*" for any word; 0 when no line fits. A line
// "hold <event name>" makes it wait, once its record is written, until the machine's named event is set.
// Exit code 0xEE when it cannot write its record.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/machine_files.h"
#include "tests/support/peers/peer_image.h"

namespace {

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The first word of the arguments after the program's own (possibly quoted) path.
std::string first_word(const std::string& command_line) {
  std::size_t at = 0;
  if (!command_line.empty() && command_line[0] == '"') {
    at = command_line.find('"', 1);
    at = at == std::string::npos ? command_line.size() : at + 1;
  } else {
    at = command_line.find(' ');
    if (at == std::string::npos) at = command_line.size();
  }
  while (at < command_line.size() && command_line[at] == ' ') ++at;
  const std::size_t end = command_line.find(' ', at);
  return command_line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The lines of the codes file, without their line ends.
std::vector<std::string> code_lines(const std::string& codes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < codes.size()) {
    std::size_t end = codes.find('\n', at);
    if (end == std::string::npos) end = codes.size();
    std::string line = codes.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

DWORD scripted_code(const std::string& codes, const std::string& word) {
  for (const std::string& line : code_lines(codes)) {
    const std::size_t blank = line.rfind(' ');
    if (blank == std::string::npos) continue;
    const std::string key = line.substr(0, blank);
    if (key == word || key == "*") return static_cast<DWORD>(std::strtoul(line.c_str() + blank + 1, nullptr, 0));
  }
  return 0;
}

// The event name of a "hold <name>" line, empty when there is none.
std::string held_by(const std::string& codes) {
  for (const std::string& line : code_lines(codes)) {
    if (line.rfind("hold ", 0) == 0) return line.substr(5);
  }
  return {};
}

}  // namespace

int wmain(int, wchar_t**) {
  const std::wstring stem = plx::testing::own_image_stem();
  const std::string command_line = plx::platform::to_utf8(GetCommandLineW());

  TOKEN_ELEVATION_TYPE elevation{};
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    GetTokenInformation(token, TokenElevationType, &elevation, sizeof elevation, &size);
    CloseHandle(token);
  }
  const std::string record = "{\"command_line\": " + json_text(command_line) +
                             ", \"elevation\": " + std::to_string(static_cast<int>(elevation)) + "}\n";
  // Runs of several tools may append at once: each line goes out in one write.
  const HANDLE log = CreateFileW((stem + L".log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, 0, nullptr);
  if (log == INVALID_HANDLE_VALUE) return 0xEE;
  DWORD written = 0;
  const BOOL wrote = WriteFile(log, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(log);
  if (!wrote || written != record.size()) return 0xEE;
  const std::string codes = plx::testing::read_machine_file(stem + L".codes");
  if (const std::string held = held_by(codes); !held.empty()) {
    const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, plx::platform::from_utf8(held).c_str());
    if (!event) return 0xEF;
    WaitForSingleObject(event, INFINITE);
    CloseHandle(event);
  }
  ExitProcess(scripted_code(codes, first_word(command_line)));
}
