#include "framework/settings/src/property/bus/settings_server.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "framework/settings/src/property/operations/narrowing.h"
#include "framework/settings/src/property/dispatcher/property_dispatcher.h"
#include "framework/settings/src/property/stores/remote_access.h"
#include "framework/strings/conversions.h"
#include "routing/client/client.h"

namespace plx::settings {

namespace {

log::LogSite site(int line) { return log::LogSite("settings", "4B1E0121", line); }

// Set by the receiving transport on every request it delivers (a sender's own entry is replaced), never on
// a request raised inside this process.
bool from_other_process(const event_routing::routing_parameters& parameters) {
  static const std::string name = "rpc_sender_process";  // made once: every request asks
  return parameters.count(name) != 0;
}

bool refused(const PropertyPath& path, RemoteAccess access, const event_routing::routing_parameters& parameters) {
  return from_other_process(parameters) && !IsRemotePathAllowed(path, access);
}

constexpr std::int32_t k_access_denied = 5;

// What the routing calls: input of another type is not handled; the output holder is made through the
// registry by the output type's name.
template <class In, class Out>
event_routing::request_handler adapter(SettingsServer& server,
                                       void (SettingsServer::*handler)(const In&, Out&,
                                                                       const SettingsServer::parameters&)) {
  return [&server, handler](const std::string& path, const event_routing::const_data_ptr& input,
                            event_routing::data_ptr& output, event_routing::data_ptr&,
                            const event_routing::routing_parameters& parameters) -> bool {
    auto* in = input ? serialization::DataAs<serialization::ConcreteData<In>>(*input) : nullptr;
    if (!in) return false;
    static const std::string type = serialization::registered_type_name<Out>();
    event_routing::data_ptr created = serialization::BinSerialization()->CreateData(type);
    auto* out = created ? serialization::DataAs<serialization::ConcreteData<Out>>(*created) : nullptr;
    if (!out) throw event_routing::data_type_not_registered("Request", path, parameters, type);
    Out answer;
    (server.*handler)(in->Value(), answer, parameters);
    out->SetValue(std::move(answer));
    output = std::move(created);
    return true;
  };
}

std::string description(int line) {
  return "framework/settings/src/property/PropertyDispatcher(" + std::to_string(line) + ")";
}

}  // namespace

void SettingsServer::Register() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (registrations_.size() != 0) return;
  const auto add = [this](const char* path, auto handler, int line) {
    registrations_.add(event_routing::GetRequestRouting()->RegisterRequestHandler(path, 0, adapter(*this, handler),
                                                                                 description(line)));
  };
  EnsureRequestTypeRegistered<PropertyPathInput>();
  EnsureRequestTypeRegistered<SettingsErrorCodeOutput>();
  EnsureRequestTypeRegistered<EnumeratePropertiesOutput>();
  EnsureRequestTypeRegistered<GetPropertyOrDefaultInput>();
  EnsureRequestTypeRegistered<GetPropertyOrDefaultBlobOutput>();
  EnsureRequestTypeRegistered<GetPropertyOrDefaultInt32Output>();
  EnsureRequestTypeRegistered<GetPropertyOrDefaultInt64Output>();
  EnsureRequestTypeRegistered<GetPropertyOrDefaultStringOutput>();
  EnsureRequestTypeRegistered<GetPropertyOrDefaultStringVectorOutput>();
  EnsureRequestTypeRegistered<SetPropertyInput>();
  add(k_delete_property_request, &SettingsServer::OnDeleteProperty, 311);
  add(k_enumerate_properties_request, &SettingsServer::OnEnumerateProperties, 312);
  add(k_get_blob_request, &SettingsServer::OnGetPropertyOrDefaultBlob, 313);
  add(k_get_int32_request, &SettingsServer::OnGetPropertyOrDefaultInt32, 314);
  add(k_get_int64_request, &SettingsServer::OnGetPropertyOrDefaultInt64, 315);
  add(k_get_string_request, &SettingsServer::OnGetPropertyOrDefaultString, 316);
  add(k_get_string_vector_request, &SettingsServer::OnGetPropertyOrDefaultStringVector, 317);
  add(k_set_property_variant_request, &SettingsServer::OnSetPropertyVariant, 318);
}

void SettingsServer::Unregister() {
  const std::lock_guard<std::mutex> guard(lock_);
  registrations_.clear();
}

template <class Output>
void SettingsServer::read(const GetPropertyOrDefaultInput& input, Output& output, const parameters& p) {
  try {
    const PropertyPath path(input.path);
    if (refused(path, RemoteAccess::Read, p)) {
      output.error_code = k_access_denied;
      return;
    }
    output.error_code = dispatcher_.GetPropertyOrDefault(path, output.value);
  } catch (const exceptions::error& e) {
    log::Error(site(__LINE__), e, L"Cannot handle GetPropertyOrDefault of {}", input.path);
    output.error_code = e.code();
  }
}

void SettingsServer::OnGetPropertyOrDefaultBlob(const GetPropertyOrDefaultInput& input,
                                                GetPropertyOrDefaultBlobOutput& output, const parameters& p) {
  read(input, output, p);
}
void SettingsServer::OnGetPropertyOrDefaultInt32(const GetPropertyOrDefaultInput& input,
                                                 GetPropertyOrDefaultInt32Output& output, const parameters& p) {
  read(input, output, p);
}
void SettingsServer::OnGetPropertyOrDefaultInt64(const GetPropertyOrDefaultInput& input,
                                                 GetPropertyOrDefaultInt64Output& output, const parameters& p) {
  read(input, output, p);
}
void SettingsServer::OnGetPropertyOrDefaultString(const GetPropertyOrDefaultInput& input,
                                                  GetPropertyOrDefaultStringOutput& output, const parameters& p) {
  read(input, output, p);
}
void SettingsServer::OnGetPropertyOrDefaultStringVector(const GetPropertyOrDefaultInput& input,
                                                        GetPropertyOrDefaultStringVectorOutput& output,
                                                        const parameters& p) {
  read(input, output, p);
}

void SettingsServer::OnDeleteProperty(const PropertyPathInput& input, SettingsErrorCodeOutput& output,
                                      const parameters& p) {
  try {
    const PropertyPath path(input.path);
    output.error_code = refused(path, RemoteAccess::Write, p) ? k_access_denied : dispatcher_.DeleteProperty(path);
  } catch (const exceptions::error& e) {
    log::Error(site(__LINE__), e, L"Cannot handle DeleteProperty of {}", input.path);
    output.error_code = e.code();
  }
}

void SettingsServer::OnEnumerateProperties(const PropertyPathInput& input, EnumeratePropertiesOutput& output,
                                           const parameters& p) {
  try {
    const PropertyPath path(input.path);
    if (refused(path, RemoteAccess::Read, p)) {
      output.error_code = k_access_denied;
      return;
    }
    std::vector<PropertyPath> found;
    output.error_code = dispatcher_.EnumerateProperties(path, found);
    for (const PropertyPath& each : found) output.paths.push_back(each.Text());
  } catch (const exceptions::error& e) {
    log::Error(site(__LINE__), e, L"Cannot handle EnumerateProperties of {}", input.path);
    output.error_code = e.code();
  }
}

void SettingsServer::OnSetPropertyVariant(const SetPropertyInput& input, SettingsErrorCodeOutput& output,
                                          const parameters& p) {
  try {
    output.error_code = refused(PropertyPath(input.path), RemoteAccess::Write, p) ? k_access_denied
                                                                                   : WriteVariant(input.path, input.value);
  } catch (const exceptions::error& e) {
    log::Error(site(__LINE__), e, L"Cannot handle SetProperty of {}", input.path);
    output.error_code = e.code();
  }
}

std::int32_t SettingsServer::WriteVariant(const std::wstring& text, const settings_lite::ValueVariant& value) {
  const PropertyPath path(text);
  switch (value.index()) {
    case settings_lite::EmptyKind:
      return 87;
    case settings_lite::BoolKind:
      return dispatcher_.WriteProperty(path, std::get<bool>(value));
    case settings_lite::Int32Kind:
      return dispatcher_.WriteProperty(path, std::get<std::int32_t>(value));
    case settings_lite::Int64Kind:
      return dispatcher_.WriteProperty(path, std::get<std::int64_t>(value));
    case settings_lite::UInt32Kind:
      return dispatcher_.WriteProperty(path, NarrowOrThrow<std::int32_t>(std::get<std::uint32_t>(value)));
    case settings_lite::UInt64Kind:
      return dispatcher_.WriteProperty(path, NarrowOrThrow<std::int64_t>(std::get<std::uint64_t>(value)));
    case settings_lite::StringKind: {
      const std::string& narrow = std::get<std::string>(value);
      return dispatcher_.WriteProperty(path, strings::FromUtf8(narrow.data(), narrow.size()));
    }
    case settings_lite::WStringKind:
      return dispatcher_.WriteProperty(path, std::get<std::wstring>(value));
    case settings_lite::WStringListKind:
      return dispatcher_.WriteProperty(path, settings_lite::Value(std::get<settings_lite::WStringList>(value)));
    case settings_lite::BlobKind:
      return dispatcher_.WriteProperty(path, std::get<settings_lite::Blob>(value));
    default:
      throw std::bad_variant_access();
  }
}

}  // namespace plx::settings
