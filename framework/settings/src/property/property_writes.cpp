// The writes, deletes and enumeration of the property dispatcher.
#include "framework/settings/src/property/property_dispatcher.h"

#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings_module.h"

namespace plx::settings {

// Without the event bus a client's delegation finds no server and the local path answers, silently.
std::int32_t PropertyDispatcher::write(const PropertyPath& path, const settings_lite::Value& value, bool whole_value) {
  path.Validate();
  path.CheckNoWildcards();
  WarnIfObsoletePath(path, "WriteProperty");
  return module_.Marshaler().Write(path, value, whole_value);
}

std::int32_t PropertyDispatcher::WriteProperty(const PropertyPath& path, bool value) {
  return write(path, settings_lite::Value(value), false);
}
std::int32_t PropertyDispatcher::WriteProperty(const PropertyPath& path, std::int32_t value) {
  return write(path, settings_lite::Value(value), false);
}
std::int32_t PropertyDispatcher::WriteProperty(const PropertyPath& path, std::int64_t value) {
  return write(path, settings_lite::Value(value), false);
}
std::int32_t PropertyDispatcher::WriteProperty(const PropertyPath& path, const std::wstring& value) {
  return write(path, settings_lite::Value(value), false);
}
std::int32_t PropertyDispatcher::WriteProperty(const PropertyPath& path, const settings_lite::Blob& value) {
  return write(path, settings_lite::Value(value), false);
}
std::int32_t PropertyDispatcher::WriteProperty(const PropertyPath& path, const settings_lite::Value& value) {
  return write(path, value, true);
}

std::int32_t PropertyDispatcher::DeleteProperty(const PropertyPath& path) {
  path.Validate();
  WarnIfObsoletePath(path, "DeleteProperty");
  return module_.Marshaler().Delete(path);
}

std::int32_t PropertyDispatcher::EnumerateProperties(const PropertyPath& path, std::vector<PropertyPath>& paths) {
  path.Validate();
  path.CheckNoWildcards();
  return module_.Marshaler().Enumerate(path, paths);
}

}  // namespace plx::settings
