#include "products/lumic/file_access.h"

#include <algorithm>
#include <exception>

#include "base/helpers/file_content.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/machine/time/time.h"

namespace plx::lumic {

namespace {

log::LogSite site(int line) { return log::LogSite("lumic_fwk", "2F84A9C3", line); }

bool held_by_another(int code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

std::vector<std::uint8_t> read_locked_for_writers(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw exceptions::error(exceptions::error_formatted, int(GetLastError()), L"get_file_content '{}'", path);
  }
  try {
    auto bytes = files::get_file_content(file);
    CloseHandle(file);
    return bytes;
  } catch (...) {
    CloseHandle(file);
    throw;
  }
}

}  // namespace

bool ini_SetString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const bool written = ini::write_string(path, section, key, value);
    const DWORD code = written ? 0 : GetLastError();
    if (written) {
      log::Debug(site(51), L"ini_SetString '{}', '{}', '{}', '{}', returned '{}-{}'", path, section, key, value, 1,
                 code);
      return true;
    }
    log::Warning(site(55), L"ini_SetString '{}', '{}', '{}', '{}', returned '{}-{}'", path, section, key, value, 0,
                 code);
    SetLastError(code);
    Sleep(50);
    SetLastError(code);
  }
  log::Error(site(61), "ini_SetString FAILED!");
  return false;
}

std::unique_ptr<pugi::xml_document> xml_load(const std::wstring& path, bool quiet, const std::wstring& context,
                                             std::vector<std::uint8_t>* bytes, pugi::xml_parse_result* parse_result) {
  try {
    auto document = std::make_unique<pugi::xml_document>();
    for (int attempt = 0; attempt < 3; ++attempt) {
      try {
        std::vector<std::uint8_t> content = read_locked_for_writers(path);
        const pugi::xml_parse_result parsed = document->load_buffer(content.data(), content.size());
        if (parse_result) *parse_result = parsed;
        if (!parsed) {
          const std::string head(content.begin(), content.begin() + std::min<std::size_t>(content.size(), 20));
          log::WriteFormatted(quiet ? log::debug : log::error, site(77),
                              "Parse xml file:'{}' fail (err:{}, desc:{}), size:'{}', content:'{}', ({})", path,
                              int(parsed.status), parsed.description(), content.size(), head, context);
          continue;
        }
        if (bytes) *bytes = std::move(content);
        return document;
      } catch (const exceptions::detail::base& e) {
        log::WriteFormatted(quiet ? log::debug : log::error, site(85), e, L"Loading xml file failed ({})", context);
        Sleep(held_by_another(e.code()) ? 200 : 20);
      } catch (const std::exception& e) {
        log::WriteFormatted(quiet ? log::debug : log::error, site(88), e, L"Loading xml file failed ({})", context);
        Sleep(20);
      }
    }
  } catch (...) {
  }
  return nullptr;
}

}  // namespace plx::lumic
