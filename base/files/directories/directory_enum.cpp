#include "base/files/directories/directory_enum.h"

#include "base/environment/os_version.h"
#include "base/environment/platform_kind.h"
#include "base/files/operations/file_info.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/shell/shell_paths.h"

namespace plx::files {

namespace {

class find_guard {
 public:
  explicit find_guard(HANDLE handle) : handle_(handle) {}
  ~find_guard() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  find_guard(const find_guard&) = delete;
  find_guard& operator=(const find_guard&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

[[noreturn]] void fail(DWORD error, const std::wstring& search) {
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(error), "Unable to enumerate directory '{}'!",
                          search);
}

bool dots(const wchar_t* name) { return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)); }

bool ends_with(const std::wstring& text, const wchar_t* suffix) {
  const std::wstring tail(suffix);
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void enum_directory_callback(const std::wstring& directory, const std::wstring& mask, const enum_callback& callback,
                             bool recursive, bool skip_directories, bool standard_information) {
  const std::wstring search = directory + L"\\" + (recursive ? std::wstring(L"*") : mask);
  const FINDEX_INFO_LEVELS level =
      !standard_information && environment::os_version::is_windows7_or_later() ? FindExInfoBasic : FindExInfoStandard;
  WIN32_FIND_DATAW entry{};
  find_guard find(FindFirstFileExW(search.c_str(), level, &entry, FindExSearchNameMatch, nullptr, 0));
  if (find.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    fail(error, search);
  }
  do {
    if (dots(entry.cFileName)) continue;
    const bool is_directory = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool matches = !recursive || PathMatchSpecW(entry.cFileName, mask.c_str());
    if (matches && !(is_directory && skip_directories)) callback(directory, entry);
    if (recursive && is_directory && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      enum_directory_callback(directory + L"\\" + entry.cFileName, mask, callback, true, skip_directories,
                              standard_information);
    }
  } while (FindNextFileW(find.get(), &entry));
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) fail(error, search);
}

void enum_directory(const std::wstring& directory, std::vector<std::wstring>& out, const std::wstring& mask,
                    bool recursive, bool skip_directories) {
  enum_directory_callback(
      directory, mask,
      [&out](const std::wstring& folder, const WIN32_FIND_DATAW& entry) { out.push_back(folder + L"\\" + entry.cFileName); },
      recursive, skip_directories, false);
}

void enum_directory_details(const std::wstring& directory, std::vector<FileDetails>& out, const std::wstring& mask,
                            bool recursive, bool skip_directories) {
  enum_directory_callback(
      directory, mask,
      [&out](const std::wstring& folder, const WIN32_FIND_DATAW& entry) {
        FileDetails details;
        details.path = folder + L"\\" + entry.cFileName;
        details.attributes = entry.dwFileAttributes;
        try {
          details.size = get_file_size(details.path);
        } catch (const exceptions::error&) {
        }
        if (ends_with(details.path, L".dll") || ends_with(details.path, L".exe") || ends_with(details.path, L".sys")) {
          try {
            const file_version v = get_version(details.path);
            for (int i = 0; i < 4; ++i) details.version[i] = v.parts[i];
          } catch (const exceptions::error&) {
          }
          try {
            details.platform = environment::get_file_platform(details.path);
          } catch (const exceptions::error&) {
          }
        }
        out.push_back(details);
      },
      recursive, skip_directories, false);
}

}  // namespace plx::files
