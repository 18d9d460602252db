#include "settings/registry_store/registry_accessor.h"

#include <algorithm>
#include <cstring>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "settings/registry_store/registry_change_detection.h"
#include "settings/registry_store/registry_image.h"
#include "system/registry/registry_exceptions.h"

namespace plx::settings_accessor {

namespace {

log::LogSite site(int line) { return log::LogSite("reg_access", "4E2B9C17", line); }

constexpr REGSAM k_read_access = KEY_READ | KEY_WOW64_64KEY;  // 0x20119
constexpr REGSAM k_write_access = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | READ_CONTROL | KEY_WOW64_64KEY;

std::wstring subkey_of(std::wstring_view section) {
  std::wstring subkey(section);
  std::replace(subkey.begin(), subkey.end(), L'/', L'\\');
  return subkey;
}

std::wstring section_of(std::wstring_view subkey) {
  std::wstring section(subkey);
  std::replace(section.begin(), section.end(), L'\\', L'/');
  return section;
}

template <class T>
T little_endian(const BYTE* data) {
  std::make_unsigned_t<T> number = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) number = static_cast<decltype(number)>((number << 8) | data[i]);
  return static_cast<T>(number);
}

// The characters of registry text data, which the registry functions hand over as wide characters; a last
// partial character is ignored.
std::wstring wide_chars(const registry::raw_value_view& raw) {
  std::wstring text(raw.size / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), raw.data, text.size() * sizeof(wchar_t));
  return text;
}

// The key of `subkey` below an open store key.
registry::key_vessel below(const registry::key<>& store, std::wstring_view subkey) {
  return registry::key_vessel(registry::key_path(store.get(), std::wstring(subkey)));
}

// Every value below `subkey`, depth first: a key's values, then each of its subkeys with its own subtree.
void collect_removed(const registry::key<>& store, const std::wstring& subkey, std::vector<Change::Record>& out) {
  const registry::key<> opened = below(store, subkey).open(KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
  const registry::key_vessel vessel(opened.get(), false);
  for (const auto& value : vessel.enum_value_names()) {
    out.push_back({ChangeType::Removed, section_of(subkey), value.name, {}});
  }
  for (const std::wstring& child : vessel.enum_subkeys()) {
    collect_removed(store, subkey.empty() ? child : subkey + L"\\" + child, out);
  }
}

}  // namespace

std::optional<settings_lite::Value> parse_raw(const registry::raw_value_view& raw) {
  switch (raw.type) {
    case REG_DWORD:
      if (raw.size < 4) throw exceptions::error(ERROR_INVALID_DATA, "registry value too short for REG_DWORD");
      return settings_lite::Value(little_endian<std::uint32_t>(raw.data));
    case REG_QWORD:
      if (raw.size < 8) throw exceptions::error(ERROR_INVALID_DATA, "registry value too short for REG_QWORD");
      return settings_lite::Value(little_endian<std::uint64_t>(raw.data));
    case REG_SZ: {
      std::wstring text = wide_chars(raw);
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      return settings_lite::Value(std::move(text));
    }
    case REG_MULTI_SZ: {
      const std::wstring chars = wide_chars(raw);
      return settings_lite::Value(registry::parse_multi_string(chars.data(), chars.size()));
    }
    case REG_BINARY:
      return settings_lite::Value(settings_lite::Blob(raw.data, raw.data + raw.size));
    default:
      return std::nullopt;
  }
}

RegistryAccessor::RegistryAccessor(HKEY root, std::wstring_view store_path)
    : AccessorBase(ReadAccess | WriteAccess), root_(root), store_path_(subkey_of(store_path)) {}

RegistryAccessor::~RegistryAccessor() {
  std::shared_ptr<watching_data> watching;
  {
    const std::lock_guard<std::mutex> guard(watching_lock_);
    watching.swap(watching_);
  }
}

RegistryAccessor::shared_key RegistryAccessor::OpenReadKey() {
  const std::lock_guard<std::mutex> guard(handle_lock_);
  if (read_key_ && !registry::key_vessel(read_key_->get(), false).exists()) read_key_.reset();
  if (!read_key_) {
    HKEY handle = nullptr;
    const LONG code = RegOpenKeyExW(root_, store_path_.c_str(), 0, k_read_access, &handle);
    if (code == ERROR_FILE_NOT_FOUND) return nullptr;
    if (code != ERROR_SUCCESS) {
      throw registry::exceptions::registry_error(code, registry::error_context{L"Cannot open registry key", nullptr, {}});
    }
    read_key_ = std::make_shared<registry::key<>>(handle, true);
  }
  return read_key_;
}

RegistryAccessor::shared_key RegistryAccessor::OpenWriteKey() {
  const std::lock_guard<std::mutex> guard(handle_lock_);
  if (write_key_ && !registry::key_vessel(write_key_->get(), false).exists()) write_key_.reset();
  if (!write_key_) {
    registry::key_path where(root_, store_path_);
    where.flags = k_write_access;
    where.options = REG_OPTION_NON_VOLATILE;
    write_key_ = std::make_shared<registry::key<>>(registry::key_vessel(where).create(), true);
  }
  return write_key_;
}

std::shared_ptr<RegistryAccessor::watching_data> RegistryAccessor::Watching() const {
  const std::lock_guard<std::mutex> guard(watching_lock_);
  return watching_;
}

void RegistryAccessor::StartWatchingIfNeeded() {
  if (!Monitoring() || !Notifying() || !HasCallback() || store_path_.empty() || Watching()) return;
  try {
    auto watching = std::make_shared<watching_data>(
        root_, store_path_, [this](const std::vector<Change::Record>& records) { DeliverChanges(records); });
    const std::lock_guard<std::mutex> guard(watching_lock_);
    // Another thread may have started it meanwhile, or monitoring may have ended: keep only one.
    if (!watching_ && Monitoring() && Notifying()) watching_ = std::move(watching);
  } catch (const exceptions::error& failure) {
    log::Error(site(__LINE__), failure, L"failed to watch registry key {}", store_path_);
  }
}

void RegistryAccessor::ApplyOwnChanges(const std::vector<Change::Record>& records) {
  if (const auto watching = Watching()) watching->detection().ApplyOwnChanges(records.data(), records.size());
}

void RegistryAccessor::ForgetOwnChanges(const std::vector<Change::Record>& records) {
  if (const auto watching = Watching()) watching->detection().ForgetOwnChanges(records.data(), records.size());
}

void RegistryAccessor::DeliverChanges(const std::vector<Change::Record>& records) const {
  if (Notifying()) Deliver(records);
}

void RegistryAccessor::DisableMonitoring() {
  std::shared_ptr<watching_data> watching;
  {
    const std::lock_guard<std::mutex> guard(watching_lock_);
    watching.swap(watching_);
  }
  ClearMonitoring();
}

void RegistryAccessor::DisableNotifications() {
  ClearNotifications();
  DisableMonitoring();
}

void RegistryAccessor::ReportWriteResult(bool success, LONG code, std::wstring_view subkey,
                                         std::wstring_view value_name) {
  if (success) {
    failure_reported_.store(false);
    return;
  }
  if (!failure_reported_.exchange(true)) {
    log::Error(site(__LINE__), L"failed to write to registry key {}\\{}\\{} ({})", store_path_, std::wstring(subkey),
               std::wstring(value_name), static_cast<long>(code));
  }
  throw exceptions::error(static_cast<int>(code));
}

std::optional<settings_lite::Value> RegistryAccessor::Read(std::wstring_view section, std::wstring_view key) {
  const shared_key store = OpenReadKey();
  if (!store) return std::nullopt;
  StartWatchingIfNeeded();
  const std::wstring subkey = subkey_of(section), name(key);
  try {
    const registry::open_result opened = below(*store, subkey).try_open(KEY_QUERY_VALUE);
    if (opened.code == ERROR_FILE_NOT_FOUND) return std::nullopt;
    registry::throw_on_error(opened.code, registry::error_context{L"Cannot open registry key", nullptr, name});
    std::optional<settings_lite::Value> value;
    const LONG code = registry::query_raw_value(opened.handle.get(), name.c_str(), [&](const registry::raw_value_view& raw) {
      try {
        value = parse_raw(raw);
      } catch (const exceptions::error& failure) {
        return static_cast<LONG>(failure.code());
      }
      return value ? LONG{ERROR_SUCCESS} : LONG{ERROR_UNSUPPORTED_TYPE};
    });
    if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;
    registry::throw_on_error(code, registry::error_context{L"Cannot query registry value", nullptr, name});
    return value;
  } catch (const registry::exceptions::key_not_exists&) {
    return std::nullopt;
  }
}

std::vector<std::wstring> RegistryAccessor::Enumerate(std::wstring_view section) {
  const shared_key store = OpenReadKey();
  if (!store) return {};
  StartWatchingIfNeeded();
  std::vector<std::wstring> names;
  try {
    for (auto& entry : below(*store, subkey_of(section)).enum_value_names()) names.push_back(std::move(entry.name));
  } catch (const registry::exceptions::key_not_exists&) {
    names.clear();
  }
  return names;
}

void RegistryAccessor::Write(std::wstring_view section, std::wstring_view key, const settings_lite::Value& value) {
  const shared_key store = OpenWriteKey();
  StartWatchingIfNeeded();
  const bool notify = ShouldNotify();
  std::optional<settings_lite::Value> old;
  if (notify) {
    try {
      old = Read(section, key);
    } catch (const exceptions::error&) {
      old.reset();
    }
  }
  const registry_image image = ToRegistryImage(value);
  const std::wstring subkey = subkey_of(section), name(key);
  // Announced before the write, so that the watcher, however quick, knows it for the store's own.
  const std::vector<Change::Record> own{{ChangeType::Added, std::wstring(section), name, value}};
  ApplyOwnChanges(own);
  try {
    below(*store, subkey).write_value(name.c_str(), image.bytes.data(), static_cast<DWORD>(image.bytes.size()),
                                      image.type);
  } catch (const registry::exceptions::registry_error& failure) {
    ForgetOwnChanges(own);
    ReportWriteResult(false, failure.code(), subkey, name);
  }
  ReportWriteResult(true, 0, subkey, name);
  const settings_lite::Value previous = old ? *old : settings_lite::Value();
  if (notify && !previous.Equals(value)) {
    Deliver(old && !old->IsEmpty() ? ChangeType::Modified : ChangeType::Added, section, key, value);
  }
}

void RegistryAccessor::DeleteValue(std::wstring_view section, std::wstring_view key) {
  const shared_key store = OpenWriteKey();
  StartWatchingIfNeeded();
  const std::wstring subkey = subkey_of(section), name(key);
  const std::vector<Change::Record> own{{ChangeType::Removed, std::wstring(section), name, {}}};
  ApplyOwnChanges(own);
  try {
    below(*store, subkey).delete_value(name.c_str());
  } catch (const registry::exceptions::key_not_exists&) {
    ForgetOwnChanges(own);  // nothing to delete: no error, and nothing changed in the registry
  } catch (const registry::exceptions::registry_error& failure) {
    ForgetOwnChanges(own);
    ReportWriteResult(false, failure.code(), subkey, name);
  }
  ReportWriteResult(true, 0, subkey, name);
  if (ShouldNotify()) Deliver(ChangeType::Removed, section, key, {});
}

void RegistryAccessor::DeleteSection(std::wstring_view section) {
  const shared_key store = OpenWriteKey();
  StartWatchingIfNeeded();
  const bool notify = ShouldNotify();
  const std::wstring subkey = subkey_of(section);
  std::vector<Change::Record> removed;
  if (notify) collect_removed(*store, subkey, removed);
  ApplyOwnChanges(removed);
  try {
    if (subkey.empty()) {
      // The store key itself stays; everything in it goes.
      const registry::key_vessel vessel(store->get(), false);
      vessel.delete_tree();
      for (const auto& value : vessel.enum_value_names()) vessel.delete_value(value.name.c_str());
    } else {
      below(*store, subkey).remove();
    }
  } catch (const registry::exceptions::key_not_exists&) {
  } catch (const registry::exceptions::registry_error& failure) {
    ForgetOwnChanges(removed);
    ReportWriteResult(false, failure.code(), subkey, L"");
  }
  ReportWriteResult(true, 0, subkey, L"");
  if (notify) Deliver(removed);
}

}  // namespace plx::settings_accessor
