// Binary forms of events and identities (see binary_forms.h).
#include "telemetry/events/binary_forms.h"

#include <climits>
#include <string>
#include <utility>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/implementations.h"
#include "platform/base/wide.h"
#include "telemetry/events/event_manager.pb.h"

namespace plx::event_manager {

namespace {

namespace wire = proto::current;

std::string Utf8(const std::wstring& text) { return platform::to_utf8(text); }
std::wstring Wide(const std::string& text) { return platform::from_utf8(text); }

std::vector<std::uint8_t> Encode(const google::protobuf::MessageLite& message) {
  std::vector<std::uint8_t> bytes(message.ByteSizeLong());
  if (!bytes.empty() && !message.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()))) {
    throw exceptions::error(-1, "Cannot serialize binary data.");
  }
  return bytes;
}

bool Decode(google::protobuf::MessageLite& message, const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX) || (!data && size != 0)) return false;
  return message.ParseFromArray(data, static_cast<int>(size));
}

[[noreturn]] void UnsupportedVersion() {
  throw exceptions::error(-1, "Unsupported version of event_manager::DataVersion");
}

// A text field of a decoded message: present exactly when the field was, an empty text included.
bool Text(bool present, const std::string& field, std::wstring& value) {
  if (!present) return false;
  value = Wide(field);
  return true;
}

bool Number(bool present, int field, int& value) {
  if (!present) return false;
  value = field;
  return true;
}

class ProductIdentityImpl final : public mi::Exportable<IProductIdentity> {
 public:
  static constexpr const char* type_name = "plx::event_manager::ProductIdentityImpl";
  explicit ProductIdentityImpl(wire::ProductIdentity message) : m_(std::move(message)) {}

  unsigned InterfaceVersion() const override { return IProductIdentity::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  bool GetProductCode(int& v) const override { return Number(m_.has_product_code(), m_.product_code(), v); }
  bool GetProductVariant(int& v) const override { return Number(m_.has_product_variant(), m_.product_variant(), v); }
  bool GetProductDescription(std::wstring& v) const override {
    return Text(m_.has_product_description(), m_.product_description(), v);
  }
  bool GetInternalVersion(int& v) const override {
    return Number(m_.has_internal_version(), m_.internal_version(), v);
  }
  bool GetBuildVariant(int& v) const override { return Number(m_.has_build_variant(), m_.build_variant(), v); }
  bool GetPartnerId(std::wstring& v) const override { return Text(m_.has_partner_id(), m_.partner_id(), v); }
  bool GetHwId(std::wstring& v) const override { return Text(m_.has_hw_id(), m_.hw_id(), v); }
  bool GetGuid(std::wstring& v) const override { return Text(m_.has_guid(), m_.guid(), v); }
  bool GetVpnName(std::wstring& v) const override { return Text(m_.has_vpn_name(), m_.vpn_name(), v); }
  std::vector<std::string> GetCustomDataIds() const override { return {}; }
  bool GetCustomData(const std::string&, std::vector<std::uint8_t>&) const override { return false; }
  bool GetBackendEnvironment(std::wstring&) const override { return false; }
  bool GetProductLanguage(std::wstring&) const override { return false; }
  bool GetEndpointId(std::wstring&) const override { return false; }
  bool GetFingerPrint(std::wstring&) const override { return false; }
  bool GetAccountIds(std::vector<std::wstring>&) const override { return false; }
  bool GetTenantId(std::wstring&) const override { return false; }
  bool GetRepoId(std::wstring&) const override { return false; }

 private:
  wire::ProductIdentity m_;
};

class UserIdentityImpl final : public mi::Exportable<IUserIdentity> {
 public:
  static constexpr const char* type_name = "plx::event_manager::UserIdentityImpl";
  explicit UserIdentityImpl(wire::UserIdentity message) : m_(std::move(message)) {}

  unsigned InterfaceVersion() const override { return IUserIdentity::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  bool GetUuid(std::wstring& v) const override { return Text(m_.has_uuid(), m_.uuid(), v); }
  bool GetSecondaryId(std::wstring& v) const override { return Text(m_.has_secondary_id(), m_.secondary_id(), v); }

 private:
  wire::UserIdentity m_;
};

}  // namespace

void CheckEventDataVersion(DataVersion version) {
  if (version != DataVersion::V2 && version != DataVersion::V3) UnsupportedVersion();
}

void CheckIdentityDataVersion(DataVersion version) {
  if (version != DataVersion::V3) UnsupportedVersion();
}

std::vector<std::uint8_t> SerializeEventData(const IEvent& event) {
  wire::Event message;
  const EventType type = event.GetType();
  wire::EventType* out_type = message.mutable_type();
  out_type->set_first(type.first);
  out_type->set_second(type.second);
  out_type->set_third(type.third);
  message.set_time(event.GetTime() / 10);
  if (!event.GetData().empty()) {
    message.set_data_version(event.GetDataVersion());
    message.set_data(event.GetData().data(), event.GetData().size());
  }
  message.set_data_type(event.GetDataType());
  message.set_session_id(event.GetSessionId());
  for (const auto& [name, value] : event.GetCustomParams()) {
    wire::CustomParam* param = message.add_custom_params();
    param->set_name(Utf8(name));
    if (value.type == CustomParamType::String) param->set_string_value(Utf8(value.string_value));
    if (value.type == CustomParamType::Integer) param->set_int_value(value.int_value);
  }
  return Encode(message);
}

std::shared_ptr<EventImpl> ParseEventData(const std::uint8_t* data, std::size_t size) {
  wire::Event message;
  if (!Decode(message, data, size)) throw exceptions::error(-1, "Cannot parse event from binary data.");
  const wire::EventType& type = message.type();
  CustomParams params;
  for (const wire::CustomParam& param : message.custom_params()) {
    CustomParamValue value;
    if (param.has_string_value()) {
      value.type = CustomParamType::String;
      value.string_value = Wide(param.string_value());
    }
    if (param.has_int_value()) {
      value.type = CustomParamType::Integer;
      value.int_value = param.int_value();
    }
    params.emplace(Wide(param.name()), std::move(value));  // the first of a name wins
  }
  const std::string& bytes = message.data();
  // Outside input: a time beyond the range of 100-ns units wraps instead of overflowing.
  const auto time = static_cast<std::int64_t>(static_cast<std::uint64_t>(message.time()) * 10u);
  return std::make_shared<EventImpl>(EventType{type.first(), type.second(), type.third()}, time,
                                     message.has_session_id() ? message.session_id() : 0,
                                     message.has_data_type() ? message.data_type() : 1, message.data_version(),
                                     std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::move(params));
}

std::vector<std::uint8_t> SerializeProductIdentityData(const IProductIdentity& identity) {
  wire::ProductIdentity message;
  int number = 0;
  std::wstring text;
  if (identity.GetProductCode(number)) message.set_product_code(number);
  if (identity.GetProductVariant(number)) message.set_product_variant(number);
  if (identity.GetInternalVersion(number)) message.set_internal_version(number);
  if (identity.GetProductDescription(text)) message.set_product_description(Utf8(text));
  if (identity.GetBuildVariant(number)) message.set_build_variant(number);
  if (identity.GetPartnerId(text)) message.set_partner_id(Utf8(text));
  if (identity.GetHwId(text)) message.set_hw_id(Utf8(text));
  if (identity.GetGuid(text)) message.set_guid(Utf8(text));
  if (identity.GetVpnName(text)) message.set_vpn_name(Utf8(text));
  return Encode(message);
}

std::vector<std::uint8_t> SerializeUserIdentityData(const IUserIdentity& identity) {
  wire::UserIdentity message;
  std::wstring text;
  if (identity.GetUuid(text)) message.set_uuid(Utf8(text));
  if (identity.GetSecondaryId(text)) message.set_secondary_id(Utf8(text));
  return Encode(message);
}

std::shared_ptr<IProductIdentity> ParseProductIdentityData(const std::uint8_t* data, std::size_t size) {
  wire::ProductIdentity message;
  if (!Decode(message, data, size)) throw exceptions::error(-1, "Cannot parse identity from binary data.");
  return std::make_shared<ProductIdentityImpl>(std::move(message));
}

std::shared_ptr<IUserIdentity> ParseUserIdentityData(const std::uint8_t* data, std::size_t size) {
  wire::UserIdentity message;
  if (!Decode(message, data, size)) throw exceptions::error(-1, "Cannot parse identity from binary data.");
  return std::make_shared<UserIdentityImpl>(std::move(message));
}

}  // namespace plx::event_manager
