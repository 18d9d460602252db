// One value of an INI file by path: reads load the file afresh (nothing is cached); writes change one key
// under the file's exclusive lock, held across the read, the comparison and the write, and write nothing
// when the key already holds the value.
//
// Section paths are dotted. Nothing throws: the reads return their default when the file cannot be loaded
// (the load's error in the last error) or the section or key is missing (ERROR_PATH_NOT_FOUND); the writes
// return true with last error 0, or false with the failure's Windows code as last error.
//
// Thread safety: any thread; threads and processes serialise on the file's byte-range lock.
#pragma once

#include <cstdint>
#include <string>

namespace plx::ini {

std::int32_t read_int(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                      std::int32_t default_value);
std::int64_t read_int64(const std::wstring& path, const std::wstring& section, const std::wstring& key);
std::wstring read_string(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                         const std::wstring& default_value);

// Stores the decimal text of `value` unless the key holds a number equal to it. The file and the section
// are created when missing; a new file is written in UTF-8 with its byte-order mark.
bool write_int64(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                 std::int64_t value);
// Stores `value` unless the key holds exactly that text (compared with letter case).
bool write_string(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                  const std::wstring& value);

}  // namespace plx::ini
