// PendingFileRenameOperations in Windows' layout: "from\0to\0from\0\0...\0", each operation two strings (an
// empty target deletes, a "!" prefix replaces), closed by the multi-string's final empty string.
#include "platform/files/detail/pending_renames.h"

#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/object_names.h"
#include "platform/registry/detail/registry_keys.h"
#include "platform/registry/detail/registry_values.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

// Keeps the list of renames and deletions waiting for the next boot as one multi-string registry
// value. Both operations work on the whole value: it is read, split into strings, and then
// rewritten with two more strings or removed once its pairs are handed out. Each runs inside
// in_store, which holds the store's mutex and turns a registry exception into a rollback and an
// error code. Appending also takes the machine's rename mutex before the store's, so a wait for
// another owner doesn't block the registry.
constexpr const wchar_t* k_value = L"PendingFileRenameOperations";

LSTATUS session_manager(registry_store& s, key_ref& out) {
  return open_key(s, s.root_ref(), {L"Machine", L"SYSTEM", L"CurrentControlSet", L"Control", L"Session Manager"},
                  false, false, out);
}

// The strings of a multi-string image, without its final empty string.
std::vector<std::wstring> strings_of(const std::vector<std::uint8_t>& image) {
  std::wstring text = from_utf16le(image);
  // One terminator is removed, not all trailing nulls, because an empty last string is a real
  // deletion target. "a\0\0\0" becomes "a\0\0" and yields "a" and "".
  if (text.size() >= 2 && text[text.size() - 1] == L'\0' && text[text.size() - 2] == L'\0') text.pop_back();
  std::vector<std::wstring> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\0') {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // Text after the last null is kept as a string, so an image without a closing null doesn't lose
  // its tail.
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

template <typename Body>
DWORD in_store(Body&& body) {
  auto s = current_store();
  std::lock_guard<std::recursive_mutex> g(s->mutex);
  try {
    return static_cast<DWORD>(body(*s));
  } catch (const registry_failure& f) {
    s->rollback();
    return static_cast<DWORD>(f.code);
  }
}

// Owns the machine's "\PendingRenameMutex" (Windows 8 and later) while the value is rewritten, as Windows
// does: a program that re-reads and rewrites the whole value under it then loses no entry. Keeps the
// caller's last error.
class mutant_hold {
 public:
  mutant_hold() {
    const DWORD error = GetLastError();
    handle_ = open_mutex_key(k_pending_rename_mutant, SYNCHRONIZE | MUTEX_MODIFY_STATE, false);
    if (handle_) {
      const DWORD waited = WaitForSingleObject(handle_, INFINITE);
      // An abandoned mutex is still owned by the waiter, so it must be released like a normally
      // acquired one.
      owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    SetLastError(error);
  }
  ~mutant_hold() {
    const DWORD error = GetLastError();
    // Ownership and handle are tracked separately: a failed wait leaves a handle to close but
    // nothing to release.
    if (owned_) release_mutex(handle_, nullptr);
    if (handle_) CloseHandle(handle_);
    SetLastError(error);
  }
  mutant_hold(const mutant_hold&) = delete;
  mutant_hold& operator=(const mutant_hold&) = delete;

 private:
  HANDLE handle_ = nullptr;
  bool owned_ = false;
};

}  // namespace

DWORD append_pending_rename(const pending_rename& op) {
  // Declared outside in_store so that it outlives the transaction and is released after the
  // store's mutex.
  const mutant_hold hold;
  return in_store([&](registry_store& s) -> LSTATUS {
    write_transaction t(s);
    key_ref key;
    if (LSTATUS st = session_manager(s, key)) return st;
    DWORD type = 0;
    std::vector<std::uint8_t> image;
    std::vector<std::wstring> strings;
    if (get_value(s, key.id, k_value, type, image)) strings = strings_of(image);
    strings.push_back(op.source);
    strings.push_back(op.target);
    std::wstring text;
    for (const auto& str : strings) {
      text += str;
      text.push_back(L'\0');
    }
    // The closing empty string comes on top of the terminators above. Deleting "x" as the sole
    // entry gives "x\0\0\0": source, empty target, end of list.
    text.push_back(L'\0');
    put_value(s, key.id, k_value, REG_MULTI_SZ, to_utf16le(text));
    touch_key(s, key.id);
    s.record_change(key.ids, REG_NOTIFY_CHANGE_LAST_SET);
    t.commit();
    s.announce();
    return ERROR_SUCCESS;
  });
}

DWORD take_pending_renames(std::vector<pending_rename>& out) {
  out.clear();
  return in_store([&](registry_store& s) -> LSTATUS {
    write_transaction t(s);
    key_ref key;
    if (LSTATUS st = session_manager(s, key)) return st;
    DWORD type = 0;
    std::vector<std::uint8_t> image;
    // No value means nothing is pending: the call succeeds with an empty list and leaves the
    // registry untouched.
    if (!get_value(s, key.id, k_value, type, image)) return ERROR_SUCCESS;
    const std::vector<std::wstring> strings = strings_of(image);
    // Stepping by pairs ignores an unpaired last string: five strings give two operations.
    for (std::size_t i = 0; i + 1 < strings.size(); i += 2) out.push_back({strings[i], strings[i + 1]});
    remove_value(s, key.id, k_value);
    touch_key(s, key.id);
    s.record_change(key.ids, REG_NOTIFY_CHANGE_LAST_SET);
    t.commit();
    // Announced after the commit, so a failure that rolls back earlier announces nothing.
    s.announce();
    return ERROR_SUCCESS;
  });
}

}  // namespace plx::platform::detail
