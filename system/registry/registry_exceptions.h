// The registry library's exceptions and the mapping of a failed registry call to one of them. Messages name
// the key (for a key known by its path) and the value involved, e.g.
// "Registry key or value does not exist: Cannot open registry key (on 64-bit path: HKEY_LOCAL_MACHINE\SOFTWARE\X)".
//
// Thread safety: values; safe to build and throw on any thread.
#pragma once

#include <string>
#include <string_view>

#include "framework/exceptions/exceptions.h"
#include "platform/base/types.h"

namespace plx::registry {

struct key_path;

// What a failure report is built from: the message, the key (only when known by its path), the value name.
struct error_context {
  std::wstring_view message;
  const key_path* key = nullptr;
  std::wstring_view value_name;
};

// The message, then " (on <view>path: <root>\<path>)" for a described key, then " (on value: <name>)".
std::wstring key_to_string(const error_context& context);

// The name of a predefined root, or "<Unknown or opened key>".
std::wstring_view root_name(HKEY root);

namespace exceptions {

class registry_error : public plx::exceptions::error {
 public:
  // Code -1 and the text as it stands.
  explicit registry_error(const std::string& text);
  // The status as the code, the key text as the message.
  registry_error(LONG status, const error_context& context);

 protected:
  registry_error(int code, const std::wstring& text);
};

class key_not_exists : public registry_error {
 public:
  explicit key_not_exists(const error_context& context);
};

class insufficient_permissions : public registry_error {
 public:
  explicit insufficient_permissions(const error_context& context);
};

class deleted_key : public registry_error {
 public:
  explicit deleted_key(const error_context& context);
};

class bad_type_queried : public registry_error {
 public:
  bad_type_queried(std::wstring_view value_name, DWORD expected_type, DWORD found_type);
  DWORD expected_type() const noexcept { return expected_; }
  DWORD found_type() const noexcept { return found_; }

 private:
  DWORD expected_;
  DWORD found_;
};

}  // namespace exceptions

// Returns on 0; raises key_not_exists for 2, insufficient_permissions for 5, deleted_key for 1018 and
// registry_error with the code for anything else (NT statuses are passed on untranslated).
void throw_on_error(LONG code, const error_context& context);

}  // namespace plx::registry
