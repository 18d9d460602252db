// A run of the host program with its window: started without waiting for it, held before the file changes
// the test names (the machine's change points: the run waits there until the test lets it go, or is killed
// there), and looked at and driven from outside as a person would, through the machine tool (`windows`,
// `dump`, `click`, `screenshot`, `taskbar`, `tray`).
//
// Threading: the test's main thread, with the road's machine attached.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/inspection/window_pictures.h"
#include "platform/processes/processes.h"

namespace plx::e2e {

using platform::detail::session_window;

class InteractiveRun {
 public:
  // Starts `command` (the whole command line) with `environment` ("NAME=value") for it alone; `holds` are
  // ends of change-log lines (such as "-> C:\\Folder\\file.txt") before which the run waits.
  InteractiveRun(const std::wstring& command, const std::vector<std::wstring>& holds,
                 const std::vector<std::string>& environment = {});
  // The running process `pid` (one that a run started), looked at and driven as a run; not held anywhere.
  explicit InteractiveRun(DWORD pid);
  // A run still going is ended.
  ~InteractiveRun();
  InteractiveRun(const InteractiveRun&) = delete;
  InteractiveRun& operator=(const InteractiveRun&) = delete;

  bool started() const { return process_.hProcess != nullptr; }
  DWORD pid() const { return process_.dwProcessId; }
  HANDLE process() const { return process_.hProcess; }

  // Waits until the run stands at its next hold; false when it ended first.
  bool WaitHeld();
  // Lets the held run go on to its next hold or its end.
  void Go();
  // Lets every later hold go and waits for the end; the run's exit code.
  DWORD Finish();

  // Checks `condition` again and again, a little machine time apart, until it holds; false when the run
  // ended (or a minute of real time passed) first. A held run stands still, so what it shows settles.
  bool Eventually(const std::function<bool()>& condition) const;

  // The run's visible top-level windows.
  std::vector<session_window> Windows() const;
  // Its visible window whose `machine dump` contains `mark` (such as "#next "), once there is one.
  std::optional<session_window> WindowShowing(const std::string& mark) const;

 private:
  PROCESS_INFORMATION process_{};
  HANDLE held_ = nullptr;
  HANDLE go_ = nullptr;
};

// The id of a running process of the machine that `parent` started from a program named `image`
// ("mervik.exe"); 0 when there is none.
DWORD ChildProcess(DWORD parent, const wchar_t* image);
// A window's name for the machine tool: "PROCESS:HANDLE".
std::string ToolName(const session_window& window);
// What `machine dump` prints of the window ("" when the tool failed).
std::string Dump(const session_window& window);
// The line of `dump` that describes `element` ("button#next"): its classes, states (":disabled") and
// behaviours; "" when there is none.
std::string ElementLine(const std::string& dump, const std::string& element);
// Whether `element` ("div#offline_version") is laid out in `dump`.
bool HasBox(const std::string& dump, const std::string& element);
// Whether `element`'s line of `dump` shows it checked.
bool Checked(const std::string& dump, const std::string& element);
// The access key that `element`'s line of `dump` shows (its attribute "accesskey"); "" when none.
std::string AccessKey(const std::string& dump, const std::string& element);
// `machine click WINDOW QUERY`; false when the tool failed.
bool Click(const session_window& window, const std::string& query);
// `machine key WINDOW KEYS` ("{ESC}"); false when the tool failed.
bool Keys(const session_window& window, const std::string& keys);
// The running test's pictures folder of the build tree, build/test/pictures/<Suite>.<Case>/: emptied at its
// first use in a run of the test, so that each run replaces the pictures of the last.
std::filesystem::path PicturesFolder();
// `machine screenshot WINDOW` into PicturesFolder() as `name`.png (also into $PLX_KEEP_E2E_PICTURES when set,
// for a person to look at); false (with a failure) when the tool failed, or the picture is not the window's
// size or holds one colour alone (a page that drew nothing).
bool Picture(const session_window& window, const std::string& name);
// The picture `name` that Picture wrote into PicturesFolder() (empty, with a failure, when there is none).
platform::picture Pictured(const std::string& name);
// The process's window whose taskbar button shows a progress (`taskbar_state`, `taskbar_completed` of
// `taskbar_total`), else any of its windows with a button.
std::optional<session_window> TaskbarButton(DWORD pid);
// The lines that `machine COMMAND` ("windows", "taskbar", "tray") prints of the process: those with a field
// that is its id; a failure of the tool when it fails.
std::vector<std::string> ToolLinesOf(const std::string& command, DWORD pid);

}  // namespace plx::e2e
