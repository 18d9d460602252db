#include "base/files/directories/directory_enum.h"

#include <memory>
#include <vector>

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
  ~find_guard() { reset(INVALID_HANDLE_VALUE); }
  find_guard(const find_guard&) = delete;
  find_guard& operator=(const find_guard&) = delete;
  HANDLE get() const { return handle_; }
  void reset(HANDLE handle) {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    handle_ = handle;
  }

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
  const FINDEX_INFO_LEVELS level =
      !standard_information && environment::os_version::is_windows7_or_later() ? FindExInfoBasic : FindExInfoStandard;
  // The open searches from the top folder down to the one being listed: a folder's entries are reported
  // right after the folder itself, and a tree of any depth costs no stack.
  struct search_frame {
    std::wstring folder;
    std::wstring search;
    find_guard find{INVALID_HANDLE_VALUE};
    WIN32_FIND_DATAW entry{};
  };
  std::vector<std::unique_ptr<search_frame>> open;
  const auto begin = [&](const std::wstring& folder) {
    auto frame = std::make_unique<search_frame>();
    frame->folder = folder;
    frame->search = folder + L"\\" + (recursive ? std::wstring(L"*") : mask);
    frame->find.reset(FindFirstFileExW(frame->search.c_str(), level, &frame->entry, FindExSearchNameMatch, nullptr, 0));
    if (frame->find.get() == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) return;
      fail(error, frame->search);
    }
    open.push_back(std::move(frame));
  };
  begin(directory);
  bool fresh = true;  // the top frame's entry has not been reported yet
  while (!open.empty()) {
    search_frame& frame = *open.back();
    if (!fresh && !FindNextFileW(frame.find.get(), &frame.entry)) {
      const DWORD error = GetLastError();
      if (error != ERROR_NO_MORE_FILES) fail(error, frame.search);
      open.pop_back();
      continue;
    }
    fresh = false;
    const WIN32_FIND_DATAW& entry = frame.entry;
    if (dots(entry.cFileName)) continue;
    const bool is_directory = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool matches = !recursive || PathMatchSpecW(entry.cFileName, mask.c_str());
    if (matches && !(is_directory && skip_directories)) callback(frame.folder, entry);
    if (recursive && is_directory && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      const std::size_t depth = open.size();
      begin(frame.folder + L"\\" + entry.cFileName);
      fresh = open.size() > depth;
    }
  }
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
