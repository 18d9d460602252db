// The clean-up of temporary files (MervikProcess::DeleteOldTempFiles): the "plx*.tmp" files that file
// transactions of earlier runs left below the program folder.
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "base/files/directories/directory_enum.h"
#include "base/files/operations/file_info.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::int64_t kSevenDays = 604800;

bool EndsWithTmp(const std::wstring& path) { return path.ends_with(L".tmp"); }

// Seconds since 1970 of the last write; 0 when the file's status cannot be read.
std::int64_t ModifiedAt(const std::wstring& path) {
  try {
    return static_cast<std::int64_t>(files::get_file_write_time_unix(path));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

void MervikProcess::DeleteOldTempFiles(bool restricted) {
  try {
    const std::wstring config = state_.IsSfxStart() ? files::combine_path(state_.container_folder, L"config.def")
                                                    : state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"config.def");
    if (ini::read_int(config, L"Mervik", L"DeleteOldTmpFiles", 1) == 0) return;
    repository::FileTransaction& transaction = state_.mTransaction;
    for (const auto& store : transaction.stores()) store->reload(true);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::vector<std::wstring> names;
    files::enum_directory(state_.mSymbols.ExpandPath(L"%ROPATH%"), names, L"*.*", true, true);
    for (const std::wstring& name : names) {
      if (!EndsWithTmp(name)) continue;
      // A file a pending rename will still move into place is no leftover.
      std::wstring other;
      if (transaction.FindInHelpers(name, true, other) || transaction.FindInHelpers(name, false, other)) continue;
      if (restricted) {
        const std::int64_t modified = ModifiedAt(name);
        if (modified <= 0 || modified + kSevenDays >= now) continue;
      }
      log::Warning(kSite, L"DeleteOldTempFiles: Old tmp file '{}' was deleted", name);
      files::delete_file(name, 3);
    }
  } catch (const std::exception&) {
    // The clean-up only shortens: whatever stops it leaves the rest for a later run.
  }
}

}  // namespace plx::mervik
