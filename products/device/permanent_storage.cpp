#include "products/device/permanent_storage.h"

#include <optional>

#include "base/files/operations/file_content.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"
#include "products/device/component_log.h"

namespace plx {

namespace {

log::LogSite site(int line) { return log::LogSite("perm_stor", "5A0C3E71", line); }

void write_log(const std::shared_ptr<log::ILogger>& logger, int level, int line, const wchar_t* text) {
  device_log::write(logger, level, site(line), text);
}

void write_log(const std::shared_ptr<log::ILogger>& logger, int level, int line, const std::exception& e,
               const wchar_t* text) {
  device_log::write(logger, level, site(line), e, text);
}

void check_key(const permanent_storage_key& key) {
  if (!key.machine_value || !key.classes_value || !key.file_name) {
    throw exceptions::error(ERROR_INVALID_PARAMETER, "PSK contains null");
  }
}

bool is_link(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// No folder from the Windows folder down to the file's folder may be a link.
void check_no_links(const std::wstring& windows, const std::wstring& folder) {
  for (std::wstring at = folder; at.size() >= windows.size(); at = at.substr(0, at.rfind(L'\\'))) {
    if (is_link(at)) throw exceptions::error(ERROR_ACCESS_DENIED, "A link stands in the permanent storage folder");
    if (at.rfind(L'\\') == std::wstring::npos) break;
  }
}

// The file's characters when it is a plain file (opened without following a link) with an even, non-zero size.
std::optional<std::wstring> read_file(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::wstring> value;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
      info.nFileSizeHigh == 0 && info.nFileSizeLow != 0 && info.nFileSizeLow % 2 == 0) {
    std::vector<std::uint8_t> bytes(info.nFileSizeLow);
    DWORD got = 0;
    if (ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size()) {
      value = platform::from_utf16le(bytes);
    }
  }
  CloseHandle(file);
  return value;
}

}  // namespace

std::unique_ptr<permanent_storage_intf> permanent_storage::factory::Create(std::shared_ptr<log::ILogger> logger) const {
  auto storage = std::make_unique<permanent_storage>(std::move(logger));
  storage->CreateComponents();
  return storage;
}

permanent_storage::permanent_storage(std::shared_ptr<log::ILogger> logger) : logger_(std::move(logger)) {}

void permanent_storage::CreateComponents() {
  registry_ = CreateRegistryWrapper();
  files_ = files::CFilesWrapper::Factory::Create();
}

std::wstring permanent_storage::file_folder() {
  return files::CombinePath(files::get_known_folder_path(FOLDERID_Windows),
                            L"System32\\config\\systemprofile\\AppData\\Local\\1D0EC6DE-4A80-4CC3-A335-E6E41C951198");
}

std::wstring permanent_storage::file_path(const permanent_storage_key& key) const {
  const std::wstring folder = file_folder();
  check_no_links(files::get_known_folder_path(FOLDERID_Windows), folder);
  return files::CombinePath(folder, key.file_name);
}

void permanent_storage::write_file(const permanent_storage_key& key, const std::wstring& value) {
  const std::wstring path = file_path(key);
  files_->create_directories(file_folder());
  check_no_links(files::get_known_folder_path(FOLDERID_Windows), file_folder());
  // The content is renamed into place, which replaces a link planted at the name instead of writing through it.
  files_->set_file_content(path, platform::to_utf16le(value), files::content_create_always);
}

void permanent_storage::Store(const permanent_storage_key& key, const std::wstring& value) {
  check_key(key);
  int code = 0;
  std::string failure;
  bool registry_written = false;
  if (const LONG status =
          registry_->SetString(HKEY_LOCAL_MACHINE, kMachineKey, key.machine_value, value, REG_SZ, 0)) {
    write_log(logger_, log::warning, 141, L"Store data to HKLM failed.");
    code = int(status);
    failure = "Permanent storage - failed to store data to HKLM.";
  } else {
    registry_written = true;
  }
  if (const LONG status =
          registry_->SetString(HKEY_CLASSES_ROOT, kClassesKey, key.classes_value, value, REG_SZ, 0)) {
    write_log(logger_, log::warning, 149, L"Store data to HKCU failed.");
    code = int(status);
    failure = "Permanent storage - failed to store data to HKCU.";
  } else {
    registry_written = true;
  }
  try {
    write_file(key, value);
  } catch (const exceptions::detail::base& e) {
    write_log(logger_, log::warning, 158, e, L"Store data to file failed.");
    code = e.code();
    failure = e.what();
  }
  if (!registry_written) throw exceptions::error(code, failure.c_str());
}

std::wstring permanent_storage::Load(const permanent_storage_key& key, const std::wstring& fallback) {
  check_key(key);
  std::optional<std::wstring> copies[3];
  try {
    std::wstring text;
    if (registry_->GetString(HKEY_LOCAL_MACHINE, kMachineKey, key.machine_value, text, 0) == 0) copies[0] = text;
    if (registry_->GetString(HKEY_CLASSES_ROOT, kClassesKey, key.classes_value, text, 0) == 0) copies[1] = text;
    copies[2] = read_file(file_path(key));
  } catch (const exceptions::detail::base& e) {
    write_log(logger_, log::warning, 176, e, L"failed to load data");
  }
  // Two copies that agree outvote the third, so that a value planted in one copy does not win.
  std::optional<std::wstring> value;
  bool agreed = false;
  for (int i = 0; i < 3 && !agreed; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if (copies[i] && copies[j] && *copies[i] == *copies[j]) {
        value = copies[i];
        agreed = true;
        break;
      }
    }
  }
  for (int i = 0; i < 3 && !value; ++i) value = copies[i];
  if (!value) return fallback;

  // Missing copies are written back; with a majority a differing copy is too.
  const auto needs_writing = [&](int i) { return !copies[i] || (agreed && *copies[i] != *value); };
  try {
    if (needs_writing(0) &&
        registry_->SetString(HKEY_LOCAL_MACHINE, kMachineKey, key.machine_value, *value, REG_SZ, 0)) {
      write_log(logger_, log::warning, 197, L"Store data to HKLM failed.");
    }
    if (needs_writing(1) &&
        registry_->SetString(HKEY_CLASSES_ROOT, kClassesKey, key.classes_value, *value, REG_SZ, 0)) {
      write_log(logger_, log::warning, 200, L"Store data to HKCU failed.");
    }
    if (needs_writing(2)) {
      try {
        write_file(key, *value);
      } catch (const exceptions::detail::base& e) {
        write_log(logger_, log::warning, 206, e, L"Store data to file failed.");
      }
    }
  } catch (const std::exception& e) {
    write_log(logger_, log::error, 210, e, L"Restore data failed");
  }
  return *value;
}

}  // namespace plx
