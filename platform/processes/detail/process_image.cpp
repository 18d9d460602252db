#include "platform/processes/detail/process_image.h"

#include <unistd.h>

#include <fstream>

#include "platform/files/detail/paths.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"

namespace plx::platform::detail {

namespace fs = std::filesystem;

namespace {

enum class probe { missing, missing_folder, folder, file };

probe probe_path(const std::wstring& windows_path, resolved_image& out) {
  parsed_path parsed;
  host_path host;
  if (windows_to_host(windows_path, host, &parsed) != ERROR_SUCCESS || parsed.kind != path_kind::drive) {
    return probe::missing;
  }
  if (!host.exists) return host.parent_exists ? probe::missing : probe::missing_folder;
  std::error_code ec;
  const fs::file_status st = fs::status(host.path, ec);  // follows the links tests install programs as
  if (ec) return probe::missing;
  if (fs::is_directory(st)) return probe::folder;
  out.windows_path = parsed.full;
  out.host_path = host.path;
  return probe::file;
}

bool is_our_program(const fs::path& host) {
  if (::access(host.c_str(), X_OK) != 0) return false;
  std::ifstream in(host, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

bool has_path(const std::wstring& name) { return name.find_first_of(L"\\/:") != std::wstring::npos; }

bool has_extension(const std::wstring& name) {
  const std::size_t sep = name.find_last_of(L"\\/:");
  const std::size_t dot = name.rfind(L'.');
  return dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep);
}

// Looks one candidate name up: a name with a folder relative to the current directory, a bare name in the
// search folders.
probe find_candidate(const std::wstring& name, const image_search& search, resolved_image& out) {
  const std::wstring file = has_extension(name) ? name : name + L".exe";
  if (has_path(file)) return probe_path(file, out);
  for (const std::wstring& dir : image_search_folders(search)) {
    std::wstring full = dir;
    if (!full.empty() && full.back() != L'\\') full.push_back(L'\\');
    if (probe_path(full + file, out) == probe::file) return probe::file;
  }
  return probe::missing;
}

}  // namespace

std::vector<std::wstring> image_search_folders(const image_search& search) {
  const machine& m = current_machine();
  std::vector<std::wstring> dirs;
  if (!search.creator_dir.empty()) dirs.push_back(search.creator_dir);
  dirs.push_back(current_directory());
  dirs.push_back(m.system_dir());
  dirs.push_back(m.windows_dir() + L"\\System");
  dirs.push_back(m.windows_dir());
  std::size_t start = 0;
  const std::wstring& p = search.path_variable;
  while (start <= p.size()) {
    std::size_t end = p.find(L';', start);
    if (end == std::wstring::npos) end = p.size();
    std::wstring dir = p.substr(start, end - start);
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) dirs.push_back(dir);
    start = end + 1;
  }
  return dirs;
}

DWORD resolve_image(const wchar_t* application_name, const wchar_t* command_line, const image_search& search,
                    resolved_image& out) {
  probe found = probe::missing;
  if (application_name && *application_name) {
    // The application name is taken literally: no search and no default extension.
    found = probe_path(application_name, out);
    if (found == probe::folder) return ERROR_ACCESS_DENIED;
    if (found == probe::missing_folder) return ERROR_PATH_NOT_FOUND;
    if (found == probe::missing) return ERROR_FILE_NOT_FOUND;
  } else {
    if (!command_line || !*command_line) return ERROR_INVALID_PARAMETER;
    const std::wstring line = command_line;
    if (line.front() == L'"') {
      const std::size_t close = line.find(L'"', 1);
      const std::wstring name = line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
      if (name.empty()) return ERROR_FILE_NOT_FOUND;
      found = find_candidate(name, search, out);
      if (found == probe::missing_folder) return ERROR_PATH_NOT_FOUND;
    } else {
      // Every prefix that ends at a blank, shortest first, then the whole line.
      std::size_t pos = 0;
      while (found != probe::file) {
        const std::size_t blank = line.find_first_of(L" \t", pos);
        const std::wstring name = line.substr(0, blank);
        if (!name.empty() && name.find_first_not_of(L" \t") != std::wstring::npos) {
          found = find_candidate(name, search, out);
        }
        if (blank == std::wstring::npos) break;
        pos = blank + 1;
      }
    }
    if (found != probe::file) return ERROR_FILE_NOT_FOUND;
  }
  return is_our_program(out.host_path) ? ERROR_SUCCESS : ERROR_BAD_EXE_FORMAT;
}

}  // namespace plx::platform::detail
