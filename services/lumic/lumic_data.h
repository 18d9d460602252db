// The installed-products service's report of one product operation as this process carries it on the bus:
// `LumicData`, the one element of the data type std::tuple<LumicData>, with its state and operation texts,
// its binary form (the form the bus and the RPC transport carry) and its JSON form, and the registration of
// the data type with the two serialization modules (docs/formats/installed-products-events.md).
//
// Binary form, little-endian: product_id (u32 count of UTF-16 units, the units), brand, product, operation,
// state (4 bytes each), id and sub_id (u32 byte count, the bytes); then for state 2 the progress and for
// state 3 the finished record, each written with its defaults when absent, so that reading always yields it.
//
// Threading: records are plain values; RegisterLumicDataType may be called from any thread and registers once.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "framework/serialization/binary/blob_streams.h"
#include "framework/serialization/holders/type_names.h"
#include "products/identity/brands.h"

namespace plx::lumic {

enum class LumicState : std::int32_t { None = 0, Starting = 1, Progress = 2, Finished = 3 };

enum class LumicOperation : std::int32_t {
  None = 0,
  Install = 1,
  Uninstall = 2,
  Repair = 3,
  Change = 4,
  Update = 5,
  CheckForUpdates = 6,
  CompleteOperation = 7,
  Clear = 8,
};

inline constexpr std::size_t k_lumic_state_count = 4;
inline constexpr std::size_t k_lumic_operation_count = 9;

// Exact, case-sensitive: any other text is 0 (None); a value outside the table has the empty text.
LumicState LumicStateFromString(std::string_view text);
LumicOperation LumicOperationFromString(std::string_view text);
std::string LumicStateToString(LumicState state);
std::string LumicOperationToString(LumicOperation operation);

struct LumicProgress {
  std::uint32_t overall_value = 0;
  std::uint32_t product_value = 0;
  std::string desc;
  bool operator==(const LumicProgress&) const = default;
};

struct LumicChangedComponents {
  std::vector<std::wstring> added;
  std::vector<std::wstring> removed;
  bool operator==(const LumicChangedComponents&) const = default;
};

struct LumicFinished {
  std::uint32_t result = 0;
  bool restart_required = false;
  bool silent_restart = false;
  LumicChangedComponents changed_components;
  bool operator==(const LumicFinished&) const = default;
};

struct LumicData {
  std::wstring product_id;  // "<brand id>-<product code>"
  branding::Brand brand = branding::Brand::unknown;
  branding::Product product = branding::Product::unknown;
  LumicOperation operation = LumicOperation::None;
  LumicState state = LumicState::None;
  std::string id;
  std::string sub_id;
  std::optional<LumicProgress> progress;  // only with state Progress
  std::optional<LumicFinished> finished;  // only with state Finished
  bool operator==(const LumicData&) const = default;
};

using LumicDataTuple = std::tuple<LumicData>;

inline constexpr const char* k_lumic_data_type_name = "class std::tuple<struct plx::lumic::LumicData>";

// The binary form; a count beyond the blob is the readers' "Invalid container size" / "Invalid string size".
void Serialize(serialization::out_stream_ifc& out, const LumicData& record);
void Deserialize(serialization::in_stream_ifc& in, LumicData& record);
void Serialize(serialization::out_stream_ifc& out, const LumicDataTuple& value);
void Deserialize(serialization::in_stream_ifc& in, LumicDataTuple& value);

// The JSON form of one record (an object); the tuple is the array of its one element (json_composites.h).
// Missing or null members keep their defaults; a member of the wrong kind fails with
// "plx::serialization::impl::FromJsonMember: Error parsing '<name>' member: <reason>".
void ToJson(Json::Value& out, const LumicData& record);
void FromJson(const Json::Value& json, LumicData& record);

namespace detail {
// An object member of `json`: null for a missing or null member; any other kind than an object fails as a member
// of the wrong kind ("...Error parsing '<name>' member: plx::serialization::FromJson: Object value expected.").
const Json::Value* ObjectMember(const Json::Value& json, const char* name);
}  // namespace detail

// Registers the holder of LumicDataTuple and its JSON conversion under k_lumic_data_type_name, once per process.
void RegisterLumicDataType();

}  // namespace plx::lumic

namespace plx::serialization {
template <>
struct readable_type_name<lumic::LumicDataTuple> {
  static constexpr const char* value = lumic::k_lumic_data_type_name;
};
}  // namespace plx::serialization
