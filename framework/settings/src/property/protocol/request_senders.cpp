// The property dispatcher's requests of writes, deletes and enumerations to the settings server.
#include "framework/settings/src/property/dispatcher/property_dispatcher.h"
#include "framework/settings/src/property/protocol/request_sender.h"

namespace plx::settings {

std::int32_t PropertyDispatcher::SendSetPropertyVariant(const PropertyPath& path, const settings_lite::Value& value) {
  return SendTypedRequest<SetPropertyInput, SettingsErrorCodeOutput>(k_set_property_variant_request,
                                                                     SetPropertyInput{path.Text(), value.value})
      .error_code;
}

std::int32_t PropertyDispatcher::SendDeleteProperty(const std::wstring& path) {
  return SendTypedRequest<PropertyPathInput, SettingsErrorCodeOutput>(k_delete_property_request,
                                                                      PropertyPathInput{path})
      .error_code;
}

std::int32_t PropertyDispatcher::SendEnumerateProperties(const PropertyPath& path, std::vector<PropertyPath>& paths) {
  const EnumeratePropertiesOutput output = SendTypedRequest<PropertyPathInput, EnumeratePropertiesOutput>(
      k_enumerate_properties_request, PropertyPathInput{path.Text()});
  if (output.error_code == 0) {
    for (const std::wstring& text : output.paths) paths.emplace_back(text);
  }
  return output.error_code;
}

}  // namespace plx::settings
