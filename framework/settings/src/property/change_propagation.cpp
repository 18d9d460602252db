// How store changes reach the property cache and which of them are notified.
#include "framework/settings/src/property/property_dispatcher.h"

#include <mutex>
#include <shared_mutex>
#include <variant>

#include "framework/settings/src/property/change_notification.h"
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

std::optional<settings_lite::Value> PropertyDispatcher::ReadCurrentValue(const PropertyPath& path,
                                                                        const settings_lite::Value& value) {
  using namespace settings_lite;
  if (value.value.valueless_by_exception()) throw std::bad_variant_access();
  const auto read = [&](auto initial, auto report) -> std::optional<Value> {
    if (GetPropertyOrDefault(path, initial) != 0) return std::nullopt;
    return report(initial);
  };
  switch (value.Kind()) {
    case BoolKind:
      return read(std::int32_t{0}, [](std::int32_t v) { return Value(v != 0); });
    case Int32Kind:
      return read(value.GetAs<std::int32_t>(), [](std::int32_t v) { return Value(v); });
    case Int64Kind:
      return read(value.GetAs<std::int64_t>(), [](std::int64_t v) { return Value(v); });
    case UInt32Kind:
      return read(std::int32_t{0}, [](std::int32_t v) { return Value(static_cast<std::uint32_t>(v)); });
    case UInt64Kind:
      return read(std::int64_t{0}, [](std::int64_t v) { return Value(static_cast<std::uint64_t>(v)); });
    case StringKind:
      return read(strings::FromUtf8(value.GetAs<std::string>().data(), value.GetAs<std::string>().size()), [](std::wstring v) { return Value(std::move(v)); });
    case WStringKind:
      return read(value.GetAs<std::wstring>(), [](std::wstring v) { return Value(std::move(v)); });
    case WStringListKind:
      return read(value.GetAs<WStringList>(), [](WStringList v) { return Value(std::move(v)); });
    case BlobKind:
      return read(value.GetAs<Blob>(), [](Blob v) { return Value(std::move(v)); });
    default:
      return read(std::wstring(), [](std::wstring v) { return Value(std::move(v)); });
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
  const bool same = entry->value->Kind() == value.Kind()
                        ? entry->value->Equals(value)
                        : entry->value->Equals(settings_lite::ConvertValue(value, entry->value->Kind()));
  if (same) return ChangeNotice{path, std::nullopt, false};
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

