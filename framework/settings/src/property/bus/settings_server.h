// The settings server: the eight request handlers through which a server-mode settings module answers the
// settings requests of other processes with its dispatcher's own reads, writes, delete and enumeration. They
// are registered while the module is a server and dropped when it stops being one.
//
// A request that came from another process (the receiving transport sets "rpc_sender_process", replacing any
// claim of the sender) may touch only what IsRemotePathAllowed grants; anything else is answered with 5 and
// touches no store. Requests made inside this process keep every scheme.
//
// Threading: handlers run on whatever thread the request routing delivers on, several at once; they keep no
// state of their own. Register and Unregister may be called from any thread; unregistering waits for
// handler calls in progress.
#pragma once

#include <cstdint>
#include <mutex>

#include "framework/registrations/registrations.h"
#include "framework/settings/src/property/protocol/records.h"
#include "routing/routing_parameters.h"

namespace plx::settings {

class PropertyDispatcher;

class SettingsServer {
 public:
  explicit SettingsServer(PropertyDispatcher& dispatcher) : dispatcher_(dispatcher) {}
  ~SettingsServer() { Unregister(); }
  SettingsServer(const SettingsServer&) = delete;
  SettingsServer& operator=(const SettingsServer&) = delete;

  // Registers the eight handlers unless they are registered already.
  void Register();
  void Unregister();

  using parameters = event_routing::routing_parameters;
  void OnDeleteProperty(const PropertyPathInput& input, SettingsErrorCodeOutput& output, const parameters& p);
  void OnEnumerateProperties(const PropertyPathInput& input, EnumeratePropertiesOutput& output, const parameters& p);
  void OnGetPropertyOrDefaultBlob(const GetPropertyOrDefaultInput& input, GetPropertyOrDefaultBlobOutput& output,
                                  const parameters& p);
  void OnGetPropertyOrDefaultInt32(const GetPropertyOrDefaultInput& input, GetPropertyOrDefaultInt32Output& output,
                                   const parameters& p);
  void OnGetPropertyOrDefaultInt64(const GetPropertyOrDefaultInput& input, GetPropertyOrDefaultInt64Output& output,
                                   const parameters& p);
  void OnGetPropertyOrDefaultString(const GetPropertyOrDefaultInput& input, GetPropertyOrDefaultStringOutput& output,
                                    const parameters& p);
  void OnGetPropertyOrDefaultStringVector(const GetPropertyOrDefaultInput& input,
                                          GetPropertyOrDefaultStringVectorOutput& output, const parameters& p);
  void OnSetPropertyVariant(const SetPropertyInput& input, SettingsErrorCodeOutput& output, const parameters& p);

  // The value-kind switch of a set request: 87 for an empty value; an unsigned value beyond the signed range
  // raises std::range_error "narrowing_error"; a valueless variant std::bad_variant_access.
  std::int32_t WriteVariant(const std::wstring& path, const settings_lite::ValueVariant& value);

 private:
  template <class Output>
  void read(const GetPropertyOrDefaultInput& input, Output& output, const parameters& p);

  PropertyDispatcher& dispatcher_;
  std::mutex lock_;  // makes the emptiness test and the registration one step
  tasklib::registrations registrations_;
};

}  // namespace plx::settings
