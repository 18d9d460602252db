#include "base/ini/ini_values.h"

#include <functional>
#include <new>

#include "base/ini/file_access.h"
#include "base/ini/ini_file.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"

namespace plx::ini {

namespace {

// `read` of the section of the file loaded afresh, or `fallback` with the load's error as last error.
template <class T, class Read>
T read_value(const std::wstring& path, const std::wstring& section, T fallback, Read&& read) {
  SetLastError(ERROR_SUCCESS);
  ini_file file;
  if (!file.load(path)) return fallback;
  return read(file.get_section(section));
}

// Sets the key to `text` under the exclusive lock unless `holds` says the section already has the value.
bool write_if_different(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                        const std::wstring& text, const std::function<bool(const ini_section&)>& holds) {
  DWORD result = ERROR_SUCCESS;
  try {
    detail::locked_file locked(path, FILE_READ_DATA | FILE_WRITE_DATA, OPEN_ALWAYS, true);
    ini_file file;
    if (!file.load_from_handle(locked.handle())) {
      result = GetLastError();
    } else {
      ini_section& target = file.get_section(section);
      if (!holds(target)) {
        target.set_string(key, text);
        std::vector<std::uint8_t> bytes;
        if (!file.serialize(bytes)) {
          result = GetLastError();
        } else {
          locked.replace_content(bytes);
        }
      }
    }
  } catch (const exceptions::error& e) {
    result = static_cast<DWORD>(e.code());
  } catch (const std::bad_alloc&) {
    result = ERROR_NOT_ENOUGH_MEMORY;
  }
  SetLastError(result);
  return result == ERROR_SUCCESS;
}

}  // namespace

std::int32_t read_int(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                      std::int32_t default_value) {
  return read_value(path, section, default_value, [&](const ini_section& s) { return s.get_int(key, default_value); });
}

std::int64_t read_int64(const std::wstring& path, const std::wstring& section, const std::wstring& key) {
  return read_value(path, section, std::int64_t{0}, [&](const ini_section& s) { return s.get_int64(key, 0); });
}

std::wstring read_string(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                         const std::wstring& default_value) {
  return read_value(path, section, default_value,
                    [&](const ini_section& s) { return s.get_string(key, default_value); });
}

bool write_int64(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                 std::int64_t value) {
  // A value that is no number is replaced, whatever number it would have defaulted to.
  return write_if_different(path, section, key, std::to_wstring(value), [&](const ini_section& s) {
    const std::int64_t current = s.get_int64(key, 0);
    return GetLastError() == ERROR_SUCCESS && current == value;
  });
}

bool write_string(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                  const std::wstring& value) {
  return write_if_different(path, section, key, value, [&](const ini_section& s) {
    const auto found = s.keys().find(key);
    return found != s.keys().end() && found->second == value;
  });
}

}  // namespace plx::ini
