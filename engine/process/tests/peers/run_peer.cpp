// Test peer: one setup run in a process of its own (run_test.cpp).
//   run_peer [engine options...]
// The run writes its own log file. With a "session_id" option a connector double records the task and its
// statuses in C:\connector.log. Exits with the run's exit code.
#include <fstream>
#include <memory>
#include <string>

#include "base/log/logger.h"
#include "engine/entry/engine_entry.h"
#include "engine/process/mervik_process.h"
#include "framework/strings/conversions.h"
#include "platform/files/files.h"
#include "services/connector/dorad_connector.h"

namespace {

class RecordingConnector : public plx::services::DoradConnector {
 public:
  void SetCurrentTask(std::int32_t task, std::int32_t first, std::int32_t second) override {
    Write("task " + std::to_string(task) + " " + std::to_string(first) + " " + std::to_string(second));
  }
  bool ReportTaskProgress(const plx::services::TaskStatus& status) override {
    Write("status " + std::to_string(status.state) + " " +
          (status.progress ? std::to_string(*status.progress) : std::string("none")) + " " +
          std::to_string(status.total));
    return true;
  }

 private:
  static void Write(const std::string& line) {
    const std::string text = line + "\n";
    const HANDLE file = CreateFileW(L"C:\\connector.log", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (!plx::log::GetLogModule()) return 3;

  std::wstring command_line = L"mervik.exe";
  for (int i = 1; i < argc; ++i) command_line += std::wstring(L" ") + argv[i];
  plx::services::DoradConnector::SetFactory(
      [](const std::wstring&, const std::wstring&, int) { return std::make_unique<RecordingConnector>(); });
  plx::mervik::MervikProcess process;
  return static_cast<int>(process.Run(plx::mervik::EngineModuleBase(), command_line.c_str()));
}
