// The text forms that name a store which is not a plain file: a registry store path ("HKEY_..." followed by
// "\" and a subkey) split into a predefined hive and a subkey; the location of a `registry` property path
// ("LocalMachine", "CurrentUser", "ClassesRoot", "ControlSet", compared exactly) mapped to a hive and the key
// below which its properties live; and the location of an `ini` property path, the file path encoded in
// base64url (no padding), decoded to bytes.
//
// Threading: any thread; the tables are built once, thread-safely.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/registry/registry.h"

namespace plx::settings {

struct RegistryPath {
  HKEY hive = nullptr;
  std::wstring subkey;
};

// property_error 13 "Path is missing delimiter, splitting hive and path within" without a "\", 161
// "Unsupported registry hive" for a first part that is no hive name (compared without regard to case).
RegistryPath ParseRegistryPath(std::wstring_view path);
// property_error 87 "Invalid registry store string" for an unknown location.
HKEY RegistryHiveFromLocation(std::wstring_view location);
// ClassesRoot: the persistent-storage key name; ControlSet: "SYSTEM\CurrentControlSet"; every other location
// the product's registry root.
std::wstring RegistryKeyFromLocation(std::wstring_view location);
// The text's UTF-8 bytes in base64url without padding: the location of an `ini` property path for a file.
std::wstring EncodeBase64Url(std::wstring_view text);
// Characters outside the alphabet count as zero bits; a final lone character adds nothing.
std::string DecodeBase64Url(std::wstring_view text);

}  // namespace plx::settings
