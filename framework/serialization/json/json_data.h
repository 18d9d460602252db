// The holder of type "json": a Json::Value carried as typed data. Its binary form is the compact JSON text
// (members in key order, one line feed after it), so a JSON payload crosses the blob framing like any other
// value and is parsed again only when somebody reads it. Text that is not JSON, or not UTF-8, fails where
// the value is first read, with an error that names where the input failed and quotes only a short excerpt.
//
// Threading: as every ConcreteData: concurrent readers parse or write the text once; a holder is filled by
// one thread before it is shared.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "framework/serialization/holders/data.h"
#include "framework/serialization/holders/data_holder.h"

namespace plx::serialization {

template <>
struct readable_type_name<Json::Value> {
  static constexpr const char* value = "class Json::Value";
};

class json_data_t final : public ConcreteData<Json::Value> {
 public:
  static constexpr const char* registered_name = "json";
  std::string GetTypeName() const override { return registered_name; }

 protected:
  void Serialize(const Json::Value& value, blob& form) const override;
  void Deserialize(Json::Value& value, const blob& form) const override;
};

template <> struct holder_of<Json::Value> { using type = json_data_t; };

// Creates a "json" holder through the binary serialization module into `holder`; the value to fill, or null
// when the holder made for "json" is no json_data_t.
Json::Value* CreateJsonData(std::shared_ptr<IDataHolder>& holder);

// Registers "json" with both serialization modules into ModuleTypeRegistrations(), once per library (two
// threads starting together may both register; the later conversion is then never used).
void EnsureJsonDataTypeRegistered();

namespace impl {
// The JSON value of a "json" holder; null for an empty holder or data of another kind.
const Json::Value* AccessJsonData(const std::shared_ptr<const IDataHolder>& holder);
// The conversion of "json": the value itself both ways; a null "data" gives a holder of the null value.
Json::Value JsonDataToJson(const std::shared_ptr<const IDataHolder>& holder);
std::shared_ptr<IDataHolder> JsonDataFromJson(const Json::Value& data);
}  // namespace impl

}  // namespace plx::serialization
