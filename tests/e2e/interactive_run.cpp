// A run of the host program with its window (see interactive_run.h).
#include "tests/e2e/interactive_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/base/wide.h"
#include "platform/gui/inspection/window_pictures.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace plx::e2e {

namespace {

namespace fs = std::filesystem;

// The events of the machine's change points (platform/machine/detail/change_points.h).
constexpr wchar_t kHoldEvent[] = L"Global\\e2e-gui-hold";
// A turn of Eventually in machine time: 20 ms of real time at the road's scale.
constexpr DWORD kTurnMs = 20000;

// Nothing is escaped, so the text must hold no single quote itself.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// UTF-8 bytes above 0x7F would be where char is signed.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// `machine VERB WINDOW ARGUMENT` (click, key); false when the tool failed.
bool Drive(const std::string& verb, const session_window& window, const std::string& argument);

}  // namespace

// The settings reach the program by inheritance: they are put into this process's own environment,
// the program is started, and they are taken out again. They are deleted, not set back to an
// earlier value, so `environment` should name no variable that the test process itself relies on.
InteractiveRun::InteractiveRun(const std::wstring& command, const std::vector<std::wstring>& holds,
                               const std::vector<std::string>& environment) {
  // Both events are auto-reset and start unsignalled, so one signal lets one wait through and each
  // hold is a step of its own. They are created before the program starts, so that they exist by
  // the time it reaches its first hold.
  held_ = CreateEventW(nullptr, FALSE, FALSE, (std::wstring(kHoldEvent) + L"-held").c_str());
  go_ = CreateEventW(nullptr, FALSE, FALSE, (std::wstring(kHoldEvent) + L"-go").c_str());
  std::vector<std::string> settings = environment;
  if (!holds.empty()) {
    std::wstring matches;
    // The holds become one string with "|" between them: "-> a" and "-> b" give "-> a|-> b".
    for (const std::wstring& hold : holds) matches += (matches.empty() ? L"" : L"|") + hold;
    settings.push_back("DORAD_HOLD_MATCH=" + platform::to_utf8(matches));
    settings.push_back("DORAD_HOLD_EVENT=" + platform::to_utf8(kHoldEvent));
  }
  for (const std::string& entry : settings) {
    // The split is at the first "=", so a value may hold more of them: "A=b=c" sets A to "b=c".
    const std::size_t equals = entry.find('=');
    SetEnvironmentVariableW(platform::from_utf8(entry.substr(0, equals)).c_str(),
                            platform::from_utf8(entry.substr(equals + 1)).c_str());
  }
  process_ = plx::testing::start_program(command);
  for (const std::string& entry : settings) {
    SetEnvironmentVariableW(platform::from_utf8(entry.substr(0, entry.find('='))).c_str(), nullptr);
  }
}

// The events have no name here, so no other process can signal them by name, and WaitHeld returns
// only when the process ends. When the process cannot be opened, the id stays 0 and started() is
// false.
InteractiveRun::InteractiveRun(DWORD pid) {
  // SYNCHRONIZE serves the waits, the query right GetExitCodeProcess, and the terminate right the
  // destructor.
  process_.hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
  if (process_.hProcess) process_.dwProcessId = pid;
  held_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  go_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

InteractiveRun::~InteractiveRun() {
  if (process_.hProcess) {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 1);
      // TerminateProcess only begins the end; the wait makes sure that the process is gone before
      // the test goes on.
      WaitForSingleObject(process_.hProcess, INFINITE);
    }
    CloseHandle(process_.hProcess);
  }
  if (process_.hThread) CloseHandle(process_.hThread);
  if (held_) CloseHandle(held_);
  if (go_) CloseHandle(go_);
}

// The wait takes the signal of `held_`, so each hold is reported once. If the process has ended as
// well, the lower index wins and the hold is still reported.
bool InteractiveRun::WaitHeld() {
  if (!process_.hProcess) return false;
  const HANDLE either[] = {held_, process_.hProcess};
  return WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0;
}

// The signal stays set until one wait takes it, so a Go that comes early lets the next wait
// through at once.
void InteractiveRun::Go() { SetEvent(go_); }

// A hold that WaitHeld has already reported needs its Go before this call: its signal is used up,
// so the loop would wait for another one while the run stands still. A run that never started
// gives DWORD(-1).
DWORD InteractiveRun::Finish() {
  if (!process_.hProcess) return DWORD(-1);
  while (WaitHeld()) Go();
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

bool InteractiveRun::Eventually(const std::function<bool()>& condition) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    // The wait on the process is also the pause between two checks. When the process ends during
    // it, the condition is checked one last time, so a state that the run left behind still
    // counts.
    if (!process_.hProcess || WaitForSingleObject(process_.hProcess, kTurnMs) != WAIT_TIMEOUT) return condition();
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

std::vector<session_window> InteractiveRun::Windows() const {
  std::vector<session_window> out;
  for (session_window& w : platform::detail::session_windows()) {
    if (w.pid == process_.dwProcessId && w.visible) out.push_back(std::move(w));
  }
  return out;
}

// Each turn lists the windows anew and dumps them one by one; a dump that failed is empty and
// counts as not showing the mark yet. The result is a snapshot: its rectangle is the one from that
// turn.
std::optional<session_window> InteractiveRun::WindowShowing(const std::string& mark) const {
  std::optional<session_window> found;
  Eventually([&] {
    for (const session_window& w : Windows()) {
      if (Dump(w).find(mark) != std::string::npos) {
        found = w;
        return true;
      }
    }
    return false;
  });
  return found;
}

// The first match ends the search. A snapshot that could not be taken also gives 0.
DWORD ChildProcess(DWORD parent, const wchar_t* image) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  DWORD found = 0;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != parent) continue;
    const std::string exe = platform::to_utf8(entry.szExeFile);
    const std::size_t slash = exe.find_last_of("\\/");
    // Only the file name counts, in any case of its ASCII letters: "C:\Sfx\MERVIK.EXE" matches
    // "mervik.exe".
    if (Lower(slash == std::string::npos ? exe : exe.substr(slash + 1)) == Lower(platform::to_utf8(image))) {
      found = entry.th32ProcessID;
    }
  }
  CloseHandle(snapshot);
  return found;
}

std::string ToolName(const session_window& window) {
  // The longest name has 20 digits, ":0x" and 16 hex digits, 39 characters and the terminator.
  // Process 4660 with handle 0x1A2B gives "4660:0x1A2B".
  char name[48];
  std::snprintf(name, sizeof name, "%lu:0x%llX", static_cast<unsigned long>(window.pid),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window.owner_handle)));
  return name;
}

std::string Dump(const session_window& window) {
  std::string out;
  return plx::testing::run_machine_tool("dump " + ToolName(window), &out) == 0 ? out : "";
}

std::string ElementLine(const std::string& dump, const std::string& element) {
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(element);
    const std::size_t end = at + element.size();
    // The character after the name must end it, so "button#next" does not find "button#next2". The
    // start is free: "#next" finds "button#next". When nothing was found, `end` has wrapped round,
    // but the first test keeps it from being used.
    if (at != std::string::npos && (end == line.size() || line[end] == ' ' || line[end] == '.')) return line;
  }
  return "";
}

// An element missing from the dump and one listed without a box both give false.
bool HasBox(const std::string& dump, const std::string& element) {
  const std::string line = ElementLine(dump, element);
  return !line.empty() && line.find("(no box)") == std::string::npos;
}

bool Checked(const std::string& dump, const std::string& element) {
  return ElementLine(dump, element).find(":checked") != std::string::npos;
}

std::string AccessKey(const std::string& dump, const std::string& element) {
  static constexpr char kKey[] = " accesskey=";
  const std::string line = ElementLine(dump, element);
  const std::size_t at = line.find(kKey);
  if (at == std::string::npos) return "";
  const std::size_t start = at + std::strlen(kKey);
  // The key runs to the next space or, when the attribute is the last on the line, to the line's
  // end: " accesskey=n" gives "n".
  return line.substr(start, line.find(' ', start) - start);
}

namespace {

bool Drive(const std::string& verb, const session_window& window, const std::string& argument) {
  std::string out;
  const int code = plx::testing::run_machine_tool(verb + " " + ToolName(window) + " " + Quoted(argument), &out);
  EXPECT_EQ(code, 0) << verb << " " << argument << ": " << out;
  return code == 0;
}

}  // namespace

bool Click(const session_window& window, const std::string& query) { return Drive("click", window, query); }

bool Keys(const session_window& window, const std::string& keys) { return Drive("key", window, keys); }

fs::path PicturesFolder() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-a-test";
  const fs::path folder = fs::path(PLX_TEST_BINARY_DIR) / "pictures" / name;
  // One test of a process at a time: the folder of the last run goes once, at this run's first picture.
  static std::string emptied;
  // Only the last test's name is remembered, so a test that runs again after another one empties
  // its folder anew.
  if (emptied != name) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    emptied = name;
  }
  fs::create_directories(folder);
  return folder;
}

bool Picture(const session_window& window, const std::string& name) {
  const fs::path file = PicturesFolder() / (name + ".png");
  std::string out;
  const int code = plx::testing::run_machine_tool("screenshot " + ToolName(window) + " " + Quoted(file.string()), &out);
  EXPECT_EQ(code, 0) << "screenshot " << name << ": " << out;
  platform::picture read;
  // The return comes before the checks below, which need a picture that was read.
  if (code != 0 || !platform::read_png(file, read)) {
    ADD_FAILURE() << name << ": no picture at " << file;
    return false;
  }
  // The size expected is that of the `window` passed in, so a window resized since it was listed
  // fails here.
  const int width = window.rect.right - window.rect.left, height = window.rect.bottom - window.rect.top;
  EXPECT_EQ(read.width, width) << name;
  EXPECT_EQ(read.height, height) << name;
  // One pixel unlike the first is enough. A picture without pixels never calls the lambda, so
  // front() is not reached, and counts as not coloured.
  const bool coloured = std::ranges::any_of(read.pixels, [&](std::uint32_t p) { return p != read.pixels.front(); });
  EXPECT_TRUE(coloured) << name << ": one colour alone";
  if (const char* keep = std::getenv("PLX_KEEP_E2E_PICTURES")) {
    std::error_code ec;
    // The copy does not affect the result. It goes straight into the kept folder under its file
    // name alone, so pictures of the same name from two tests replace each other.
    fs::copy_file(file, fs::path(keep) / file.filename(), fs::copy_options::overwrite_existing, ec);
  }
  return read.width == width && read.height == height && coloured;
}

platform::picture Pictured(const std::string& name) {
  platform::picture read;
  EXPECT_TRUE(platform::read_png(PicturesFolder() / (name + ".png"), read)) << name;
  return read;
}

std::optional<session_window> TaskbarButton(DWORD pid) {
  std::optional<session_window> found;
  for (session_window& w : platform::detail::session_windows()) {
    if (w.pid != pid || !w.taskbar_button) continue;
    // The first button stands until one with a total comes: totals of 0, 0, 100 and 50 give the
    // third window.
    if (!found || (w.taskbar_total != 0 && found->taskbar_total == 0)) found = std::move(w);
  }
  return found;
}

std::vector<std::string> ToolLinesOf(const std::string& command, DWORD pid) {
  std::string out;
  const int code = plx::testing::run_machine_tool(command, &out);
  EXPECT_EQ(code, 0) << "machine " << command << ": " << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    for (std::string field; fields >> field;) {
      // Whole fields are compared, so process 12 matches neither "112" nor "12:0x1A2B". The break
      // keeps a line with the id in two fields from being listed twice.
      if (field == std::to_string(pid)) {
        lines.push_back(line);
        break;
      }
    }
  }
  return lines;
}

}  // namespace plx::e2e
