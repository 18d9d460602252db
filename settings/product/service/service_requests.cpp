#include "settings/product/service/service_requests.h"

#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/protocol/request_sender.h"
#include "platform/windows.h"
#include "settings/product/service/client_shutdown.h"

namespace plx::projects::settings_av::rpc {

namespace {

constexpr DWORD k_shutdown_in_progress = 1115;

// The answer of one request, or E_ABORT with the last error of the failure.
template <class In, class Out, class Take>
std::int32_t Send(const char* path, const In& input, Take&& take) {
  if (IsClientShutDown()) {
    SetLastError(k_shutdown_in_progress);
    return k_request_aborted;
  }
  try {
    const Out answer = settings::SendTypedRequest<In, Out>(path, input);
    take(answer);
    return static_cast<std::int32_t>(answer.status);
  } catch (const exceptions::detail::base& e) {
    SetLastError(static_cast<DWORD>(e.code()));
    return k_request_aborted;
  }
}

}  // namespace

std::int32_t SendSetPropertyBlob(StoreType store, const std::wstring& location, const std::wstring& section,
                                 const std::wstring& key, const Blob& blob) {
  const SetPropertyBlobRequest input{{store, location, section, key, blob}};
  return Send<SetPropertyBlobRequest, SetPropertyBlobAnswer>(k_set_property_blob_request, input,
                                                             [](const SetPropertyBlobAnswer&) {});
}

std::int32_t SendGetPropertyBlob(StoreType store, const std::wstring& location, const std::wstring& section,
                                 const std::wstring& key, Blob& blob) {
  const GetPropertyBlobRequest input{{store, location, section, key, serialization::optional<Blob>(blob)}};
  return Send<GetPropertyBlobRequest, GetPropertyBlobAnswer>(
      k_get_property_blob_request, input, [&](const GetPropertyBlobAnswer& answer) {
        if (const auto& value = std::get<4>(answer.places)) blob = *value;
      });
}

std::int32_t SendEnumerateProperties(StoreType store, const std::wstring& location, const std::wstring& section,
                                     WStringList& paths) {
  const EnumeratePropertiesRequest input{{store, location, section, serialization::optional<WStringList>(WStringList{})}};
  return Send<EnumeratePropertiesRequest, EnumeratePropertiesAnswer>(
      k_enumerate_properties_request, input, [&](const EnumeratePropertiesAnswer& answer) {
        if (const auto& value = std::get<3>(answer.places)) paths = *value;
      });
}

}  // namespace plx::projects::settings_av::rpc
