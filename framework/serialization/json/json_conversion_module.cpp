#include "framework/serialization/json/json_conversion_module.h"

#include "framework/exceptions/exceptions.h"
#include "framework/mi/implementations.h"
#include "framework/mi/module_wrapper.h"
#include "framework/registrations/registrations.h"
#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/json/json_data.h"

namespace plx::serialization {

void IJsonConversionModule::on_missing_instance() { throw exceptions::error("JSON Conversion Module already unloaded."); }

namespace impl {

bool CheckJsonEnvelope(const Json::Value& value, bool checkSignature) {
  if (!value.isObject()) return false;
  if (checkSignature) {
    const Json::Value& signature = value["signature"];
    if (!signature.isString() || signature.asString() != k_json_envelope_signature) return false;
  }
  if (!value["type"].isString()) return false;
  return value.isMember("data");
}

namespace {

class JsonConversionModule final : public mi::Module<IJsonConversionModule>,
                                   public std::enable_shared_from_this<JsonConversionModule> {
 public:
  static constexpr unsigned longevity = 201007;

  JsonConversionModule() {
    Builtin<blob>();
    Builtin<Json::Value>();
    Builtin<std::string>();
    Builtin<std::wstring>();
    Builtin<bool>();
    Builtin<char>();
    Builtin<short>();
    Builtin<int>();
    Builtin<std::int64_t>();
    Builtin<signed char>();
    Builtin<unsigned char>();
    Builtin<unsigned short>();
    Builtin<unsigned int>();
    Builtin<std::uint64_t>();
    Builtin<float>();
    Builtin<double>();
    Builtin<long double>();
  }
  ~JsonConversionModule() override { registrations_.clear(); }

  unsigned InterfaceVersion() const override { return IJsonConversionModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override {
    return "plx::serialization::impl::JsonConversionModule";
  }

  std::shared_ptr<tasklib::keep_registered> RegisterJsonConversion(const std::string& type_name,
                                                                   const to_json_function& to_json,
                                                                   const from_json_function& from_json) override {
    return map_->CreateRegCookie(type_name, map_->Register(type_name, to_json, from_json));
  }

  Json::Value DataToJson(const std::shared_ptr<const IDataHolder>& holder) override {
    if (!holder) return Json::Value();
    // An envelope carried in a "json" holder is never wrapped twice.
    if (auto* json = DataAs<json_data_t>(*holder)) {
      if (IsJsonEnvelope(json->Value())) return json->Value();
    }
    const std::string name = holder->GetData().GetTypeName();
    Json::Value data;
    if (!map_->ToJson(name, holder, data)) return Json::Value();
    return WrapJsonEnvelope(std::move(data), name);
  }

  std::shared_ptr<IDataHolder> DataFromJson(const Json::Value& json, bool checkSignature) override {
    if (!CheckJsonEnvelope(json, checkSignature)) return nullptr;
    std::shared_ptr<IDataHolder> holder;
    map_->FromJson(json["type"].asString(), json["data"], holder);
    return holder;
  }

  Json::Value WrapJsonEnvelope(Json::Value data, const std::string& type_name) override {
    Json::Value envelope(Json::objectValue);
    envelope["signature"] = k_json_envelope_signature;
    envelope["type"] = type_name;
    envelope["data"] = std::move(data);
    return envelope;
  }

  bool UnwrapJsonEnvelope(const Json::Value& envelope, std::string& type_name, Json::Value& data,
                          bool checkSignature) override {
    if (!CheckJsonEnvelope(envelope, checkSignature)) return false;
    type_name = envelope["type"].asString();
    data = envelope["data"];
    return true;
  }

 private:
  template <class T>
  void Builtin() {
    registrations_.add(reg_json_impl::register_conversion<T>(*this));
  }

  std::shared_ptr<JsonConvMap> map_ = JsonConvMap::make();
  tasklib::registrations registrations_;
};

struct module_config {
  static constexpr unsigned longevity = JsonConversionModule::longevity;
};

}  // namespace

}  // namespace impl

namespace detail::json_conv {

std::shared_ptr<IJsonConversionModule> CreateJsonConversionModule() {
  return mi::ModuleWrapper<impl::JsonConversionModule, IJsonConversionModule, impl::module_config>::Acquire();
}

}  // namespace detail::json_conv

}  // namespace plx::serialization
