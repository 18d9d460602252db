// The JSON conversion module: turns typed data holders into JSON envelopes and back, by type name. An
// envelope is an object {"signature": the framework's mark, "type": the type name, "data": the value's JSON
// form}; it travels to JSON handlers and to other processes, so its mark is part of the wire format. The
// built-in value types and "json" register their conversions when the module is created.
//
// The module lives from its first use to its exit action at longevity 201007.
//
// Threading: any thread may register, convert, wrap, unwrap and release cookies; see json_conv_map.h.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "framework/mi/interfaces.h"
#include "framework/mi/module_interface.h"
#include "framework/registrations/keep_registered.h"
#include "framework/serialization/holders/data_holder.h"
#include "framework/serialization/json/json_conv_map.h"

namespace plx::serialization {

inline constexpr const char* k_json_envelope_signature = "9A72A4B6-3419-4C56-81AD-866403B280F6";

class IJsonConversionModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::serialization::IJsonConversionModule";
  static constexpr unsigned interface_version = 3;
  // error "JSON Conversion Module already unloaded."
  [[noreturn]] static void on_missing_instance();

  // The conversion lasts as long as the cookie; of several under one name, the earliest still registered is
  // used. An empty function throws std::bad_function_call when its direction is used.
  virtual std::shared_ptr<tasklib::keep_registered> RegisterJsonConversion(const std::string& type_name,
                                                                           const impl::to_json_function& to_json,
                                                                           const impl::from_json_function& from_json) = 0;
  // The envelope of the holder's data; null for an empty holder or a type without conversion. A "json"
  // holder whose value is an envelope already gives that value. The conversion's errors propagate.
  virtual Json::Value DataToJson(const std::shared_ptr<const IDataHolder>& holder) = 0;
  // The holder made from an envelope; empty when the envelope fails its checks or its type has no conversion.
  virtual std::shared_ptr<IDataHolder> DataFromJson(const Json::Value& json, bool checkSignature) = 0;
  virtual Json::Value WrapJsonEnvelope(Json::Value data, const std::string& type_name) = 0;
  // The type name and data of an envelope; the outputs are written only when it returns true.
  virtual bool UnwrapJsonEnvelope(const Json::Value& envelope, std::string& type_name, Json::Value& data,
                                  bool checkSignature) = 0;
};

namespace detail::json_conv {
std::shared_ptr<IJsonConversionModule> CreateJsonConversionModule();
}  // namespace detail::json_conv

using JsonConversionModuleInterface =
    mi::ModuleInterface<IJsonConversionModule, &detail::json_conv::CreateJsonConversionModule>;

// The module, created on first use; the errors of its accessor.
inline std::shared_ptr<IJsonConversionModule> JsonConversion() { return JsonConversionModuleInterface().Acquire(); }

namespace impl {
// An object with "type" a string and "data" present; with the signature check, "signature" exactly the mark.
bool CheckJsonEnvelope(const Json::Value& value, bool checkSignature);
// The envelope checks with the signature required.
inline bool IsJsonEnvelope(const Json::Value& value) { return CheckJsonEnvelope(value, true); }
}  // namespace impl

}  // namespace plx::serialization
