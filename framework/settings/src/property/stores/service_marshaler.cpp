/*
 * Each public operation hands marshal two callables, one for the service connector and one for the
 * local store, and marshal runs the local one only when the remote one gives no answer.
 * EnsureConnector decides whether there is a connector to ask and creates it on first need. Once
 * the connector has answered, marshal tells the store to end its monitoring.
 */
#include "framework/settings/src/property/stores/service_marshaler.h"

#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/stores/product_plugin.h"
#include "framework/settings/src/property/stores/property_store_server.h"

namespace plx::settings {

// Double-checked creation: the atomic loaded_ is read without the lock first. Once it is set, the
// answer depends on connector_ alone, and a later SetEnabled(false) no longer changes it.
bool ServiceMarshaler::EnsureConnector() {
  if (loaded_.load()) return connector_ != nullptr;
  if (!enabled_.load()) return false;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // Two threads can both pass the checks above; the second one finds loaded_ set here and does
    // not create another connector.
    if (enabled_.load() && !loaded_.load()) {
      const ProductSettingsPluginFactories* factories = plugin_.Factories();
      if (factories && factories->create_server_connector) {
        factories->create_server_connector(connector_);
      }
      // Set last, because readers without the lock use connector_ as soon as they see this flag.
      // It is also set when there is no factory, so the lookup is not repeated.
      loaded_.store(true);
    }
  }
  // Still false if marshaling was switched off while this thread waited for the lock.
  return loaded_.load() && connector_ != nullptr;
}

template <class Remote, class Local>
std::int32_t ServiceMarshaler::marshal(Remote remote, Local local) {
  if (EnsureConnector()) {
    try {
      const std::int32_t code = remote(*connector_);
      // Reached for whatever code the service returned: 3 (nothing found) is an answer too, and
      // the local store is not asked after it.
      store_.TerminateStore();
      return code;
    } catch (const exceptions::error&) {
      // The service did not answer this one: the local store does.
    }
  }
  return local();
}

std::int32_t ServiceMarshaler::Read(const PropertyPath& path, std::int32_t& value) {
  return marshal([&](IServerConnector& c) { return c.GetPropertyInt32(path, value); },
                 [&] { return store_.ReadProperty(path, value); });
}

std::int32_t ServiceMarshaler::Read(const PropertyPath& path, std::int64_t& value) {
  return marshal([&](IServerConnector& c) { return c.GetPropertyInt64(path, value); },
                 [&] { return store_.ReadProperty(path, value); });
}

std::int32_t ServiceMarshaler::Read(const PropertyPath& path, std::wstring& value) {
  return marshal([&](IServerConnector& c) { return c.GetPropertyString(path, value); },
                 [&] { return store_.ReadString(path, value); });
}

std::int32_t ServiceMarshaler::Read(const PropertyPath& path, settings_lite::WStringList& value) {
  return marshal([&](IServerConnector& c) { return c.GetPropertyStringVector(path, value); },
                 [&] { return store_.ReadProperty(path, value); });
}

std::int32_t ServiceMarshaler::Read(const PropertyPath& path, settings_lite::Blob& value) {
  return marshal([&](IServerConnector& c) { return c.GetPropertyBlob(path, value); },
                 [&] { return store_.ReadProperty(path, value); });
}

// Without whole_value the kind picks the call: a bool true travels as the int32 1, and kinds
// without a call of their own go as a variant.
std::int32_t ServiceMarshaler::Write(const PropertyPath& path, const settings_lite::Value& value, bool whole_value) {
  const auto remote = [&](IServerConnector& c) -> std::int32_t {
    if (whole_value) return c.SetPropertyVariant(path, value);
    switch (value.Kind()) {
      case settings_lite::BoolKind:
        return c.SetPropertyInt32(path, value.GetAs<bool>() ? 1 : 0);
      case settings_lite::Int32Kind:
        return c.SetPropertyInt32(path, value.GetAs<std::int32_t>());
      case settings_lite::Int64Kind:
        return c.SetPropertyInt64(path, value.GetAs<std::int64_t>());
      case settings_lite::WStringKind:
        return c.SetPropertyString(path, value.GetAs<std::wstring>());
      case settings_lite::BlobKind:
        return c.SetPropertyBlob(path, value.GetAs<settings_lite::Blob>());
      default:
        return c.SetPropertyVariant(path, value);
    }
  };
  // The caller's value is const, so the flag is cleared on a copy. Only the local store gets this
  // copy; the connector is given the value as it came.
  settings_lite::Value stored = value;
  stored.isDefault = false;
  return marshal(remote, [&] { return store_.Write(path, stored); });
}

std::int32_t ServiceMarshaler::Delete(const PropertyPath& path) {
  return marshal([&](IServerConnector& c) { return c.DeleteProperty(path); }, [&] { return store_.Delete(path); });
}

std::int32_t ServiceMarshaler::Enumerate(const PropertyPath& path, std::vector<PropertyPath>& paths) {
  return marshal([&](IServerConnector& c) { return c.EnumerateProperties(path, paths); },
                 [&] { return store_.Enumerate(path, paths); });
}

}  // namespace plx::settings
