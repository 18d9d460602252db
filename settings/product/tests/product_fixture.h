// A fresh machine for the product's settings storage: files written and read as the product would, the
// registry form of a store listed, and the log recorded at debug level.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/product_settings_seed.h"
#include "tests/support/registry_values.h"

namespace plx::settings::testing {

// Replaces a file that is already there. It returns void because the ASSERT macros need that, and
// a failed one leaves only this helper: the calling test runs on.
inline void write_file(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  CloseHandle(file);
}

// Empty for a missing file.
inline std::string read_file(const std::wstring& path) {
  // Sharing read and write lets the file be read while another handle still has it open for
  // writing, if that handle shares reading.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
  CloseHandle(file);
  // Cut to the bytes really read, so a short or failed read leaves no padding zeros in the text.
  text.resize(read);
  return text;
}

// Asks for attributes only, so a directory of that name counts too and a file held without sharing
// is still seen.
inline bool file_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// "<product subkey>\properties\<below>".
inline std::wstring properties_key(const std::wstring& below = {}) {
  std::wstring key = ProductRegistrySubkey() + L"\\properties";
  // With `below` empty the result is the properties key itself, without a trailing backslash.
  if (!below.empty()) key += L"\\" + below;
  return key;
}

inline std::map<std::wstring, std::wstring> values_of(const std::wstring& below) {
  return plx::testing::string_values(HKEY_LOCAL_MACHINE, properties_key(below).c_str());
}

inline std::vector<std::wstring> subkeys_of(const std::wstring& below) {
  std::vector<std::wstring> names;
  HKEY key = nullptr;
  // A missing key gives the same empty list as a key without subkeys; `key_exists` tells the two
  // apart.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, properties_key(below).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // Holds the capacity going in and the name's length without its terminator coming out, so it
    // is set again on each pass. 256 fits the longest key name, 255 characters, and the
    // terminator.
    DWORD chars = 256;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  RegCloseKey(key);
  return names;
}

inline bool key_exists(const std::wstring& below) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, properties_key(below).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Recorded messages (wide or narrow text) that hold `text`.
inline std::size_t logged(const std::string& text) {
  std::size_t n = 0;
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    // Narrows unit by unit, which is right for ASCII only; search for ASCII parts of a wide
    // message.
    const std::string wide(call.wide.begin(), call.wide.end());
    if (wide.find(text) != std::string::npos || call.text.find(text) != std::string::npos) ++n;
  }
  return n;
}

class product_settings_test : public plx::testing::machine_test {
 protected:
  // The installed product's key, which the merge opens (it never creates it).
  static void create_product_key() {
    HKEY key = nullptr;
    // Opens the key if it exists already, so a second call does no harm.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void SetUp() override {
    machine_test::SetUp();
    // Cleared after the base set-up, so what that logged is not counted by the tests.
    plx::log::testing::calls().clear();
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
    CreateDirectoryW(L"C:\\Data", nullptr);
  }
};

}  // namespace plx::settings::testing
