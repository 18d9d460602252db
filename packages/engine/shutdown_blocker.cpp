#include "packages/engine/shutdown_blocker.h"

#include <algorithm>
#include <string>

#include "base/files/operations/file_content.h"
#include "base/files/operations/file_resources.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/file_content.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "system/processes/launch/process_launcher.h"
#include "system/processes/security/tokens.h"

namespace plx::mervik {

namespace {

using LoadSetupStringFunction = bool (*)(std::uint32_t id, wchar_t* buffer, std::uint32_t* size,
                                         std::uint32_t language);

constexpr std::uint32_t kTextLength = 300;
constexpr DWORD kBlockerShutdownLevel = 0x100;

std::wstring LoadText(LoadSetupStringFunction load, std::int32_t id, std::uint32_t language) {
  wchar_t buffer[kTextLength] = {};
  std::uint32_t size = kTextLength;
  load(static_cast<std::uint32_t>(id), buffer, &size, language);
  buffer[kTextLength - 1] = L'\0';
  return buffer;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file that does not hold exactly these bytes (missing, planted or damaged) is replaced as a whole: the
// bytes go to a temporary name beside it and are moved over it.
void WriteUnlessEqual(const std::wstring& path, const std::vector<unsigned char>& bytes) {
  if (IsFile(path)) {
    try {
      const std::vector<std::uint8_t> present = files::get_file_content(path);
      if (present.size() == bytes.size() && std::equal(present.begin(), present.end(), bytes.begin())) return;
    } catch (const exceptions::error&) {
      // Unreadable: written anew below.
    }
  }
  files::set_file_content(path, bytes.data(), bytes.size(), files::content_create_always);
}

}  // namespace

void ShutdownBlocker::Start(HMODULE engine_module, HMODULE, std::int32_t reason_id, std::uint32_t language) {
  if (!engine_module) throw exceptions::error(ERROR_FILE_NOT_FOUND, "ShutdownBlocker: no engine module");
  const auto load = reinterpret_cast<LoadSetupStringFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(engine_module, "LoadSetupString")));
  if (!load) throw exceptions::error(ERROR_FILE_NOT_FOUND, "ShutdownBlocker: no LoadSetupString export");
  const std::wstring title = LoadText(load, kTitleString, language);
  const std::wstring reason = LoadText(load, reason_id, language);

  const std::wstring path =
      files::combine_path(files::get_parent_directory(files::get_module_path(engine_module)), L"haltrun.exe");
  WriteUnlessEqual(path, files::load_file_resource(kBlockerResource, engine_module));

  const std::wstring command_line = L"\"" + path + L"\" " + std::to_wstring(GetCurrentProcessId()) + L" \"" + title +
                                    L"\" \"" + reason + L"\"";
  if (systools::RunningUnderServiceAccount()) {
    started_ = systools::CreateProcessInAllSessions(command_line, false);
    return;
  }
  // Saved once: a second Start must not save the level the first one set.
  if (saved_level_ == 0) {
    DWORD level = 0;
    DWORD flags = 0;
    if (GetProcessShutdownParameters(&level, &flags)) {
      saved_level_ = level;
      saved_flags_ = flags;
      SetProcessShutdownParameters(kBlockerShutdownLevel, 0);
    }
  }
  systools::ProcessInfo started;
  systools::ProcessLauncher(command_line, false, 0, &started).Start();
  started_.push_back(std::move(started));
}

void ShutdownBlocker::Stop() noexcept {
  // Through the kept handles: an id opened anew could name another process once the blocker has ended.
  for (systools::ProcessInfo& started : started_) {
    if (started.process) TerminateProcess(started.process, 0);
  }
  started_.clear();
  if (saved_level_ != 0) {
    SetProcessShutdownParameters(saved_level_, saved_flags_);
    saved_level_ = 0;
    saved_flags_ = 0;
  }
}

}  // namespace plx::mervik
