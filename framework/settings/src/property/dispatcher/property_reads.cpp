// The typed reads of the property dispatcher.
#include "framework/settings/src/property/dispatcher/property_dispatcher.h"

#include <mutex>
#include <shared_mutex>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/notification/change_notification.h"
#include "framework/settings/src/property/protocol/request_sender.h"
#include "framework/settings/src/property/settings_module.h"
#include "routing/client/errors.h"

namespace plx::settings {

namespace {

log::LogSite site(int line) { return log::LogSite("settings", "5D7A0115", line); }

// The request and output record of each kind's read.
template <class T>
struct read_request;
template <>
struct read_request<std::int32_t> {
  using output = GetPropertyOrDefaultInt32Output;
  static constexpr const char* path = k_get_int32_request;
};
template <>
struct read_request<std::int64_t> {
  using output = GetPropertyOrDefaultInt64Output;
  static constexpr const char* path = k_get_int64_request;
};
template <>
struct read_request<std::wstring> {
  using output = GetPropertyOrDefaultStringOutput;
  static constexpr const char* path = k_get_string_request;
};
template <>
struct read_request<settings_lite::WStringList> {
  using output = GetPropertyOrDefaultStringVectorOutput;
  static constexpr const char* path = k_get_string_vector_request;
};
template <>
struct read_request<settings_lite::Blob> {
  using output = GetPropertyOrDefaultBlobOutput;
  static constexpr const char* path = k_get_blob_request;
};

}  // namespace

template <class T>
std::optional<std::int32_t> PropertyDispatcher::delegate_read(const PropertyPath& path, T& value) {
  using request = read_request<T>;
  try {
    auto output = SendTypedRequest<GetPropertyOrDefaultInput, typename request::output>(
        request::path, GetPropertyOrDefaultInput{path.Text()});
    // The server's answer stands, found or not: there is no local fallback for an answer.
    if (output.error_code == 0) value = std::move(output.value);
    if (server_missing_notice_.exchange(false)) log::Notice(site(__LINE__), "Server connection established");
    return output.error_code;
  } catch (const event_routing::request_was_not_processed&) {
    if (!server_missing_notice_.exchange(true)) {
      log::Notice(site(__LINE__), "Server is not available, trying to read property from local store");
    }
  } catch (const exceptions::error& e) {
    if (e.code() != 2250) {
      log::Error(site(__LINE__), e, L"Exception during GetPropertyOrDefault while handling property {}", path.Text());
    }
  }
  return std::nullopt;
}

PropertyDispatcher::PropertyDispatcher(SettingsModule& module, settings_lite::SettingsLite& storage,
                                       DoradStorePaths& store_paths)
    : module_(module), storage_(storage), store_paths_(store_paths) {}

PropertyDispatcher::~PropertyDispatcher() { cache_.store(nullptr); }

void PropertyDispatcher::ApplyIntegrationMode(std::uint32_t mode) {
  const bool caching = (mode & Local) && (mode & (Client | Server));
  if (!caching) {
    cache_.store(nullptr);
  } else if (const auto cache = cache_.load()) {
    cache->Clear();
  } else {
    cache_.store(std::make_shared<PropertyCache>(
        [this](const settings_lite::PropertyPath& path) { return storage_.NormalizePath(path); }));
  }
}

void PropertyDispatcher::EraseCached(const PropertyPath& below) {
  if (const auto cache = cache_.load()) {
    const std::unique_lock<std::shared_mutex> guard(cache->Lock());
    cache->Erase(below);
  }
}

bool PropertyDispatcher::IsStoreEnabled(const PropertyPath& path) const {
  if (path.GetStoreType() == IniFileStore) return true;
  return !store_paths_.ResolveStorePath(path).starts_with(L":none:\\");
}

template <class T>
std::int32_t PropertyDispatcher::ReadLocalProperty(const PropertyPath& path, T& value) {
  if (path.Location().empty() || path.Section().empty() || path.Key().empty()) return 87;
  if (module_.IntegrationMode() & Local) return module_.StoreServer().ReadProperty(path, value);
  return module_.Marshaler().Read(path, value);
}

template <class T>
std::int32_t PropertyDispatcher::read_fallback_location(ValueOrigin origin, bool constant, const PropertyPath& path,
                                                        T& value, ValueOrigin& read_origin) {
  if (path.GetStoreType() != ConfigurationStore) return 3;
  const auto fallback = store_paths_.FallbackLocation();
  if (!fallback) return 3;
  const std::wstring section = constant ? fmt::format(L"{}.{}.const", path.Location(), path.Section())
                                        : fmt::format(L"{}.{}", path.Location(), path.Section());
  const PropertyPath where = MakePropertyPath(fallback->GetStoreType(), fallback->Location(), section, path.Key());
  if (IsStoreEnabled(where) && ReadLocalProperty(where, value) == 0) {
    read_origin = origin;
    return 0;
  }
  return 3;
}

template <class T>
std::int32_t PropertyDispatcher::read(const PropertyPath& path, T& value) {
  path.Validate();
  WarnIfObsoletePath(path, "GetPropertyOrDefault");
  // A client with stores of its own reads them (with the cache); a pure client asks the server first.
  if ((module_.IntegrationMode() & (Client | Local)) == Client) {
    if (const std::optional<std::int32_t> answered = delegate_read(path, value)) return *answered;
  }
  const std::shared_ptr<PropertyCache> held = cache_.load();
  PropertyCache* const cache = held && IsWatchedStore(path.GetStoreType()) ? held.get() : nullptr;
  if (cache) {
    std::optional<PropertyCache::Entry> entry;
    {
      const std::shared_lock<std::shared_mutex> guard(cache->Lock());
      entry = cache->Find(path);
    }
    if (entry) {
      if (!entry->value) return 3;
      try {
        value = settings_lite::ConvertedTo<T>(*entry->value);
        return 0;
      } catch (const exceptions::error&) {
        // Cached under another kind: read afresh and cache this kind.
      }
    }
  }
  ValueOrigin origin = ValueOrigin::Missing;
  std::int32_t result = read_fallback_location(ValueOrigin::Constant, true, path, value, origin);
  if (result == 3 && IsStoreEnabled(path)) {
    result = ReadLocalProperty(path, value);
    if (result == 0) origin = ValueOrigin::Store;
  }
  const bool wrote_default = result == k_value_is_default;
  if (result != 0) {
    result = read_fallback_location(ValueOrigin::Fallback, false, path, value, origin);
    if (result != 0 && wrote_default) {
      result = 0;
      origin = ValueOrigin::Default;
    }
  }
  if (cache) {
    std::optional<settings_lite::Value> cached;
    if (result == 0) cached = settings_lite::Value(value);
    cache->Put(path, std::move(cached), origin);
  }
  return result;
}

std::int32_t PropertyDispatcher::GetPropertyOrDefault(const PropertyPath& path, std::int32_t& value) {
  return read(path, value);
}
std::int32_t PropertyDispatcher::GetPropertyOrDefault(const PropertyPath& path, std::int64_t& value) {
  return read(path, value);
}
std::int32_t PropertyDispatcher::GetPropertyOrDefault(const PropertyPath& path, std::wstring& value) {
  return read(path, value);
}
std::int32_t PropertyDispatcher::GetPropertyOrDefault(const PropertyPath& path, settings_lite::WStringList& value) {
  return read(path, value);
}
std::int32_t PropertyDispatcher::GetPropertyOrDefault(const PropertyPath& path, settings_lite::Blob& value) {
  return read(path, value);
}

template std::int32_t PropertyDispatcher::ReadLocalProperty(const PropertyPath&, std::int32_t&);
template std::int32_t PropertyDispatcher::ReadLocalProperty(const PropertyPath&, std::int64_t&);
template std::int32_t PropertyDispatcher::ReadLocalProperty(const PropertyPath&, std::wstring&);
template std::int32_t PropertyDispatcher::ReadLocalProperty(const PropertyPath&, settings_lite::WStringList&);
template std::int32_t PropertyDispatcher::ReadLocalProperty(const PropertyPath&, settings_lite::Blob&);

}  // namespace plx::settings
