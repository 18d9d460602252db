// Stand-in for the engine-support program of the definitions folder, a program outside the system. Installed
// under any name ("dedera.exe"), it appends its exact command line as one UTF-8 line to "<image without
// .exe>.runs" beside itself, then writes the answer file "<image without .exe>.ini" beside itself: for each
// option of its command line that it knows, and that "<image without .exe>.answers" (one "<option>=<value>"
// a UTF-8 line) gives a value for, the option's section with that value as "ResultString". The sections are
// the program's own contract: "Option0" /get_latest_ga_client_id, "Option1" /get_latest_landingpageid_cookie,
// "Option2" /get_latest_pagedownloadid_cookie, "Option3" /get_latest_trpar. The file is UTF-16LE with its
// byte-order mark, as a Windows program writes its profile files. Exit code 0, or 0xEE when it cannot write
// its records.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/machine_files.h"
#include "tests/support/peers/peer_image.h"

namespace {

constexpr const wchar_t* kSections[][2] = {
    {L"get_latest_ga_client_id", L"Option0"},
    {L"get_latest_landingpageid_cookie", L"Option1"},
    {L"get_latest_pagedownloadid_cookie", L"Option2"},
    {L"get_latest_trpar", L"Option3"},
};

bool write_file(const std::wstring& path, const void* bytes, std::size_t size, DWORD disposition, DWORD access) {
  const HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  return wrote && written == size;
}

// "<option>=<value>" lines; the last line of an option wins.
std::map<std::wstring, std::wstring> planned_answers(const std::string& text) {
  std::map<std::wstring, std::wstring> answers;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    answers[plx::platform::from_utf8(line.substr(0, equals))] = plx::platform::from_utf8(line.substr(equals + 1));
  }
  return answers;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring stem = plx::testing::own_image_stem();
  const std::string run = plx::platform::to_utf8(GetCommandLineW()) + "\n";
  if (!write_file(stem + L".runs", run.data(), run.size(), OPEN_ALWAYS, FILE_APPEND_DATA)) return 0xEE;

  const std::map<std::wstring, std::wstring> answers =
      planned_answers(plx::testing::read_machine_file(stem + L".answers"));
  std::wstring ini = L"\xFEFF";
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument.size() < 2 || argument[0] != L'/') continue;
    const std::wstring option = argument.substr(1);
    const auto section = std::find_if(std::begin(kSections), std::end(kSections),
                                      [&](const auto& entry) { return option == entry[0]; });
    const auto answer = answers.find(option);
    if (section == std::end(kSections) || answer == answers.end()) continue;
    ini += L"[" + std::wstring((*section)[1]) + L"]\r\nResultString=" + answer->second + L"\r\n";
  }
  const std::vector<std::uint8_t> bytes = plx::platform::to_utf16le(ini);
  if (!write_file(stem + L".ini", bytes.data(), bytes.size(), CREATE_ALWAYS, GENERIC_WRITE)) return 0xEE;
  return 0;
}
