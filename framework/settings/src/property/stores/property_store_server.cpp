#include "framework/settings/src/property/stores/property_store_server.h"

#include <algorithm>
#include <cwctype>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/operations/guarded_call.h"
#include "framework/settings/src/property/settings_module.h"
#include "framework/strings/conversions.h"
#include "settings/values/value_text.h"
#include "tasks/processor/tasks_module.h"

namespace plx::settings {

namespace {

log::LogSite site(int line) { return log::LogSite("settings", "3A6F0106", line); }

bool contains_no_case(std::wstring_view text, std::wstring_view part) {
  const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(), [](wchar_t a, wchar_t b) {
    return std::towlower(a) == std::towlower(b);
  });
  return found != text.end();
}

bool is_file_store(std::int32_t type) {
  return type == ConfigurationStore || type == DefinitionStore || type == IniFileStore ||
         type == ResourceConfigurationStore;
}

// ''text'' and ""text"" lose their outer quotes.
void unquote(std::wstring& text) {
  if (text.size() < 4) return;
  const wchar_t q = text.front();
  if ((q != L'\'' && q != L'"') || text[1] != q || text.back() != q || text[text.size() - 2] != q) return;
  text = text.substr(1, text.size() - 2);
}

}  // namespace

bool IsSecretKey(std::wstring_view key) {
  if (contains_no_case(key, L"password") || contains_no_case(key, L"secret") || contains_no_case(key, L"token")) {
    return true;
  }
  return key.size() >= 3 && contains_no_case(key.substr(key.size() - 3), L"key");
}

std::string LoggedValueText(std::wstring_view key, const settings_lite::Value& value) {
  if (IsSecretKey(key)) return "Variant(" + std::string(settings_lite::KindLabel(value.Kind())) + ": ***)";
  return strings::ToUtf8(settings_lite::VariantText(value));
}

PropertyStoreServer::~PropertyStoreServer() {
  const std::lock_guard<std::mutex> guard(termination_lock_);
  if (termination_) termination_.wait_for(threading::infinite);
}

void PropertyStoreServer::log_access(std::int32_t result, std::string_view operation, const PropertyPath& path,
                                     const settings_lite::Value* value) const {
  if (!owner_.StoreAccessLogging()) return;
  if (value) {
    log::Debug(site(__LINE__),
               "[settings module] Property Store Access | Result: {}, Operation: {}, StoreType: {}, StorePath: '{}', "
               "Section: '{}', Key: '{}', Value: {}",
               result, operation, path.GetStoreType(), path.Location(), path.Section(), path.Key(),
               LoggedValueText(path.Key(), *value));
  } else {
    log::Debug(site(__LINE__),
               "[settings module] Property Store Access | Result: {}, Operation: {}, StoreType: {}, StorePath: '{}', "
               "Section: '{}', Key: '{}'",
               result, operation, path.GetStoreType(), path.Location(), path.Section(), path.Key());
  }
}

std::int32_t PropertyStoreServer::ReadValue(const PropertyPath& path, std::optional<settings_lite::Value>& value) {
  try {
    auto found = owner_.Storage().GetProperty(path);
    if (!found) {
      log_access(3, "read", path, nullptr);
      return 3;
    }
    const std::int32_t code = found->isDefault ? k_value_is_default : 0;
    log_access(code, "read", path, &*found);
    value = std::move(found);
    return code;
  } catch (const exceptions::error& error) {
    return error.code();
  }
}

std::int32_t PropertyStoreServer::ReadString(const PropertyPath& path, std::wstring& value) {
  std::optional<settings_lite::Value> found;
  const std::int32_t code = ReadValue(path, found);
  if (code != 0 && code != k_value_is_default) return code;
  try {
    value = found->ToWString();
  } catch (const exceptions::error& error) {
    return error.code();
  }
  if (code == 0 && is_file_store(path.GetStoreType())) unquote(value);
  return code;
}

std::int32_t PropertyStoreServer::ReadStringToBuffer(const PropertyPath& path, wchar_t* buffer, std::size_t size) {
  std::wstring text;
  const std::int32_t code = ReadString(path, text);
  if (code != 0 && code != k_value_is_default) return code;
  return CopyTextToBuffer(text, buffer, size);
}

template <class T>
std::int32_t PropertyStoreServer::read_typed(const PropertyPath& path, T& value) {
  std::optional<settings_lite::Value> found;
  const std::int32_t code = ReadValue(path, found);
  if (code != 0 && code != k_value_is_default) return code;
  try {
    value = settings_lite::ConvertedTo<T>(*found);
  } catch (const exceptions::error& error) {
    return error.code();
  }
  return code;
}

std::int32_t PropertyStoreServer::ReadProperty(const PropertyPath& path, std::int32_t& value) {
  return read_typed(path, value);
}
std::int32_t PropertyStoreServer::ReadProperty(const PropertyPath& path, std::int64_t& value) {
  return read_typed(path, value);
}
std::int32_t PropertyStoreServer::ReadProperty(const PropertyPath& path, settings_lite::WStringList& value) {
  return read_typed(path, value);
}
std::int32_t PropertyStoreServer::ReadProperty(const PropertyPath& path, settings_lite::Blob& value) {
  return read_typed(path, value);
}

std::int32_t PropertyStoreServer::Write(const PropertyPath& path, const settings_lite::Value& value) {
  if (path.Key().empty()) return Delete(path);
  std::int32_t code = 0;
  try {
    owner_.Storage().SetProperty(path, value);
  } catch (const exceptions::error& error) {
    code = error.code();
  }
  log_access(code, "write", path, &value);
  return code;
}

std::int32_t PropertyStoreServer::Delete(const PropertyPath& path) {
  std::int32_t code = 0;
  try {
    owner_.Storage().DeleteProperty(path);
    owner_.Dispatcher().UpdateCache(2, path, settings_lite::Value(), ValueOrigin::Store, 0);
  } catch (const exceptions::error& error) {
    code = error.code();
  }
  log_access(code, "delete", path, nullptr);
  return code;
}

std::int32_t PropertyStoreServer::Enumerate(const PropertyPath& path, std::vector<PropertyPath>& paths) {
  std::int32_t code = 0;
  try {
    std::vector<PropertyPath> found;
    for (const settings_lite::PropertyPath& key : owner_.Storage().EnumerateProperties(path)) {
      found.emplace_back(key.Text());
    }
    paths = std::move(found);
  } catch (const exceptions::error& error) {
    code = error.code();
  }
  log_access(code, "enumerate", path, nullptr);
  return code;
}

void PropertyStoreServer::TerminateStore() {
  if (!owner_.MonitoringFlag() && !owner_.NotificationFlag()) return;
  const std::lock_guard<std::mutex> guard(termination_lock_);
  termination_ = tasklib::submit(tasklib::GetTaskProcessor(), "plx::settings::PropertyStoreServer::TerminateStore",
                                 [this] {
                                   owner_.SwitchMonitoringOff();
                                   owner_.SwitchNotificationsOff();
                                 });
}

}  // namespace plx::settings
