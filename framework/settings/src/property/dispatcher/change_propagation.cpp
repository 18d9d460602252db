// How store changes reach the property cache and which of them are notified.
#include "framework/settings/src/property/dispatcher/property_dispatcher.h"

#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <variant>

#include "framework/settings/src/property/notification/change_notification.h"
#include "framework/settings/src/property/settings_module.h"
#include "framework/strings/conversions.h"

namespace plx::settings {

ChangeNotice PropertyDispatcher::MakeNotice(const PropertyPath& path, const settings_lite::Value& value, int wish) {
  ChangeNotice notice{path, std::nullopt, false};
  if (wish == 0) return notice;
  notice.deliver = true;
  if (wish == 1) {
    notice.value = settings_lite::Value();
    return notice;
  }
  settings_lite::Value wanted = value;
  if (wanted.IsEmpty()) {
    if (auto found = storage_.Defaults().Find(path)) wanted = std::move(*found);
  }
  notice.value = ReadCurrentValue(path, wanted);
  return notice;
}

namespace {

// The value of the read in force, of the read's own kind, or none when it answers anything but 0.
template <class T>
std::optional<T> read_as(PropertyDispatcher& dispatcher, const PropertyPath& path, T initial) {
  if (dispatcher.GetPropertyOrDefault(path, initial) != 0) return std::nullopt;
  return initial;
}

template <class Reported, class T>
std::optional<settings_lite::Value> reported(const std::optional<T>& read) {
  if (!read) return std::nullopt;
  if constexpr (std::is_same_v<Reported, bool>) {
    return std::optional<settings_lite::Value>(std::in_place, *read != 0);
  } else {
    return std::optional<settings_lite::Value>(std::in_place, static_cast<Reported>(*read));
  }
}

}  // namespace

std::optional<settings_lite::Value> PropertyDispatcher::ReadCurrentValue(const PropertyPath& path,
                                                                        const settings_lite::Value& value) {
  using namespace settings_lite;
  if (value.value.valueless_by_exception()) throw std::bad_variant_access();
  switch (value.Kind()) {
    case BoolKind:
      return reported<bool>(read_as(*this, path, std::int32_t{0}));
    case Int32Kind:
      return reported<std::int32_t>(read_as(*this, path, value.GetAs<std::int32_t>()));
    case Int64Kind:
      return reported<std::int64_t>(read_as(*this, path, value.GetAs<std::int64_t>()));
    case UInt32Kind:
      return reported<std::uint32_t>(read_as(*this, path, std::int32_t{0}));
    case UInt64Kind:
      return reported<std::uint64_t>(read_as(*this, path, std::int64_t{0}));
    case StringKind: {
      const std::string& text = value.GetAs<std::string>();
      return reported<std::wstring>(read_as(*this, path, strings::FromUtf8(text.data(), text.size())));
    }
    case WStringKind:
      return reported<std::wstring>(read_as(*this, path, value.GetAs<std::wstring>()));
    case WStringListKind:
      return reported<WStringList>(read_as(*this, path, value.GetAs<WStringList>()));
    case BlobKind:
      return reported<Blob>(read_as(*this, path, value.GetAs<Blob>()));
    default:
      return reported<std::wstring>(read_as(*this, path, std::wstring()));
  }
}

ChangeNotice PropertyDispatcher::UpdateCache(std::int32_t type, const PropertyPath& path,
                                             const settings_lite::Value& value, ValueOrigin origin, int wish) {
  const std::shared_ptr<PropertyCache> cache = cache_.load();
  if (!IsWatchedStore(path.GetStoreType()) || !cache) return MakeNotice(path, value, wish);
  std::optional<PropertyCache::Entry> entry;
  {
    const std::shared_lock<std::shared_mutex> guard(cache->Lock());
    entry = cache->Find(path);
  }
  if (!entry) return MakeNotice(path, value, wish);  // only reads create entries
  if (!entry->value) {
    if (type == 2) return ChangeNotice{path, std::nullopt, false};  // removing what was not there changes nothing
    cache->Put(path, value, origin);
    return ChangeNotice{path, value, true};
  }
  if (entry->origin < origin) return ChangeNotice{path, std::nullopt, false};
  if (type == 2) {
    {
      const std::unique_lock<std::shared_mutex> guard(cache->Lock());
      cache->Erase(path);
    }
    return MakeNotice(path, *entry->value, wish);
  }
  cache->Put(path, value, origin);
  // Equals converts to the cached kind itself; a value that does not convert is a change, not an error.
  if (entry->value->Equals(value)) return ChangeNotice{path, std::nullopt, false};
  return ChangeNotice{path, value, true};
}

std::pair<PropertyPath, bool> PropertyDispatcher::MapFallbackPath(const PropertyPath& path) {
  const std::wstring_view section = path.Section();
  const std::size_t i = section.find(L'.');
  const std::size_t j = section.rfind(L'.');
  std::wstring location(section.substr(0, i));
  for (wchar_t& c : location) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  if (i != j && section.ends_with(L".const")) {
    return {MakePropertyPath(ConfigurationStore, location, section.substr(i + 1, j - i - 1), path.Key()), true};
  }
  return {MakePropertyPath(ConfigurationStore, location, section.substr(i + 1), path.Key()), false};
}

ChangeNotices PropertyDispatcher::PrepareChangeNotices(std::int32_t type, const PropertyPath& path,
                                                       const settings_lite::Value& value) {
  ChangeNotices notices;
  const auto fallback = store_paths_.FallbackLocation();
  if (fallback && path.Scheme() == fallback->Scheme() && path.Location() == fallback->Location() &&
      path.Section().find(L'.') != std::wstring_view::npos) {
    const auto [mapped, constant] = MapFallbackPath(path);
    ChangeNotice notice = UpdateCache(type, mapped, value, constant ? ValueOrigin::Constant : ValueOrigin::Fallback,
                                      module_.Notification().Wish(mapped));
    if (notice.deliver) notices.second = std::move(notice);
  }
  notices.first = UpdateCache(type, path, value, ValueOrigin::Store, module_.Notification().Wish(path));
  return notices;
}

}  // namespace plx::settings

