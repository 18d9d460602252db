// The writes, deletes and enumeration of the property dispatcher.
#include "framework/settings/src/property/dispatcher/property_dispatcher.h"

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings_module.h"
#include "routing/client/errors.h"

namespace plx::settings {

namespace {

log::LogSite site(int line) { return log::LogSite("settings", "5D7A0116", line); }

// The server's code, or nothing when the operation is to be carried out locally: no server took the request
// (silently), the transport is not connected (2250, silently), or another framework error (`report` logs it).
template <class Send, class Report>
std::optional<std::int32_t> delegated(Send send, Report report) {
  try {
    return send();
  } catch (const event_routing::request_was_not_processed&) {
  } catch (const exceptions::error& e) {
    if (e.code() != 2250) report(e);
  }
  return std::nullopt;
}

}  // namespace

std::int32_t PropertyDispatcher::write(const PropertyPath& path, const settings_lite::Value& value, bool whole_value) {
  path.Validate();
  path.CheckNoWildcards();
  WarnIfObsoletePath(path, "WriteProperty");
  if (module_.IntegrationMode() & Client) {
    const auto answered = delegated([&] { return SendSetPropertyVariant(path, value); },
                                    [](const exceptions::error& e) {
                                      log::Error(site(__LINE__), e,
                                                 "Unable to delegate WriteProperty over ER, local fallback will be attempted");
                                    });
    if (answered) return *answered;
  }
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
  if (module_.IntegrationMode() & Client) {
    const auto answered = delegated([&] { return SendDeleteProperty(path.Text()); },
                                    [](const exceptions::error& e) {
                                      log::Error(site(__LINE__), e,
                                                 "Unable to delegate DeleteProperty over ER, local fallback will be attempted");
                                    });
    if (answered) return *answered;
  }
  return module_.Marshaler().Delete(path);
}

std::int32_t PropertyDispatcher::EnumerateProperties(const PropertyPath& path, std::vector<PropertyPath>& paths) {
  path.Validate();
  path.CheckNoWildcards();
  if ((module_.IntegrationMode() & (Client | Local)) == Client) {
    const auto answered = delegated([&] { return SendEnumerateProperties(path, paths); },
                                    [&path](const exceptions::error& e) {
                                      log::Error(site(__LINE__), e, L"Cannot request enumerate properties of {}",
                                                 path.Text());
                                    });
    if (answered) return *answered;
  }
  return module_.Marshaler().Enumerate(path, paths);
}

}  // namespace plx::settings
