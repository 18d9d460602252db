/*
 * Converts a LumicData record to and from its binary and JSON forms, and its state and operation
 * between numbers and texts. The state steers every form: it is handled before the progress or
 * finished part, and that part is touched only when the state is 2 or 3. Both readers fill a local
 * record and move it into the caller's at the very end, so an exception halfway leaves the
 * caller's record as it was. Enumerations travel as signed 32-bit numbers without a range check,
 * so values outside the tables survive a round trip.
 */
#include "services/lumic/lumic_data.h"

#include <array>
#include <mutex>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/binary_encodings.h"
#include "framework/serialization/json/json_values.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/serialization/register_type.h"

namespace plx::lumic {

namespace {

// The position of a text is the number of its LumicState, so the order here must follow the
// enumeration: "progress" stands at 2. Raising the count without adding a text would leave a null
// pointer at the end, which IndexOf would then compare against.
constexpr std::array<const char*, k_lumic_state_count> k_state_texts = {"", "starting", "progress", "finished"};
constexpr std::array<const char*, k_lumic_operation_count> k_operation_texts = {
    "", "install", "uninstall", "repair", "change", "update", "checkforupdates", "completeoperation", "clear"};

// The search starts at 1, because entry 0 is the empty text and 0 is also the answer for no match.
// With the operation table "repair" gives 3, while "Repair" and an empty text both give 0.
template <std::size_t N>
std::int32_t IndexOf(const std::array<const char*, N>& texts, std::string_view text) {
  for (std::size_t i = 1; i < N; ++i) {
    if (text == texts[i]) return static_cast<std::int32_t>(i);
  }
  return 0;
}

// The value may come unchecked from the wire or from JSON, so the range is tested before the table
// is indexed: for the operations 8 gives "clear", while 9 and -1 give the empty text.
template <std::size_t N>
std::string TextOf(const std::array<const char*, N>& texts, std::int32_t value) {
  return value >= 0 && static_cast<std::size_t>(value) < N ? texts[static_cast<std::size_t>(value)] : "";
}

void WriteInt(serialization::out_stream_ifc& out, std::int32_t value) { serialization::Serialize(out, value); }

std::int32_t ReadInt(serialization::in_stream_ifc& in) {
  std::int32_t value = 0;
  serialization::Deserialize(in, value);
  return value;
}

// Any byte but 0 is true: a bool is never loaded from a byte image it cannot hold.
bool ReadFlag(serialization::in_stream_ifc& in) {
  std::uint8_t byte = 0;
  serialization::Deserialize(in, byte);
  return byte != 0;
}

// An enumeration as its signed number (the wire keeps any value).
template <class E>
void ReadEnumMember(E& value, const Json::Value& json, E default_value, const char* name) {
  std::int32_t number = 0;
  // The default passes through the same signed number as the value, so a missing member ends up as
  // the enumerator given by the caller. No range check follows, so a 7 read as a state stays 7.
  serialization::impl::FromJsonMember(number, json, static_cast<std::int32_t>(default_value), name);
  value = static_cast<E>(number);
}

}  // namespace

namespace detail {

const Json::Value* ObjectMember(const Json::Value& json, const char* name) {
  const Json::Value& member = serialization::impl::JsonMember(json, name);
  if (member.isNull()) return nullptr;
  if (!member.isObject()) {
    throw exceptions::error(exceptions::error_formatted,
                            "plx::serialization::impl::FromJsonMember: Error parsing '{}' member: {}", name,
                            "plx::serialization::FromJson: Object value expected.");
  }
  // The pointer is borrowed, not owned: callers use it only while the JSON document they passed in
  // is alive and unchanged.
  return &member;
}

}  // namespace detail

LumicState LumicStateFromString(std::string_view text) { return static_cast<LumicState>(IndexOf(k_state_texts, text)); }

LumicOperation LumicOperationFromString(std::string_view text) {
  return static_cast<LumicOperation>(IndexOf(k_operation_texts, text));
}

std::string LumicStateToString(LumicState state) { return TextOf(k_state_texts, static_cast<std::int32_t>(state)); }

std::string LumicOperationToString(LumicOperation operation) {
  return TextOf(k_operation_texts, static_cast<std::int32_t>(operation));
}

// The field order is the format. Deserialize reads the same fields in the same order with no names
// or tags between them, so a change here needs the matching change there.
void Serialize(serialization::out_stream_ifc& out, const LumicData& record) {
  serialization::Serialize(out, record.product_id);
  WriteInt(out, static_cast<std::int32_t>(record.brand));
  WriteInt(out, static_cast<std::int32_t>(record.product));
  WriteInt(out, static_cast<std::int32_t>(record.operation));
  WriteInt(out, static_cast<std::int32_t>(record.state));
  serialization::Serialize(out, record.id);
  serialization::Serialize(out, record.sub_id);
  if (record.state == LumicState::Progress) {
    // The reader decides by the state alone whether these fields follow, so they are written even
    // when the record has no progress. An absent one becomes 12 bytes: two zero numbers and the
    // zero length of an empty text.
    const LumicProgress progress = record.progress.value_or(LumicProgress{});
    serialization::Serialize(out, progress.overall_value);
    serialization::Serialize(out, progress.product_value);
    serialization::Serialize(out, progress.desc);
  } else if (record.state == LumicState::Finished) {
    const LumicFinished finished = record.finished.value_or(LumicFinished{});
    serialization::Serialize(out, finished.result);
    // Each flag takes one byte, written as exactly 0 or 1; ReadFlag is its counterpart.
    serialization::Serialize(out, static_cast<std::uint8_t>(finished.restart_required ? 1 : 0));
    serialization::Serialize(out, static_cast<std::uint8_t>(finished.silent_restart ? 1 : 0));
    serialization::SerializeSeqContainer(out, finished.changed_components.added);
    serialization::SerializeSeqContainer(out, finished.changed_components.removed);
  }
}

void Deserialize(serialization::in_stream_ifc& in, LumicData& record) {
  // Starting from a fresh record also clears optional parts that do not belong to the new state: a
  // target that held a finished part and now reads state 1 ends with both parts empty.
  LumicData read;
  serialization::Deserialize(in, read.product_id);
  read.brand = static_cast<branding::Brand>(ReadInt(in));
  read.product = static_cast<branding::Product>(ReadInt(in));
  read.operation = static_cast<LumicOperation>(ReadInt(in));
  // This number picks the branch below. For any value other than 2 or 3, known or not, the record
  // ends after sub_id.
  read.state = static_cast<LumicState>(ReadInt(in));
  serialization::Deserialize(in, read.id);
  serialization::Deserialize(in, read.sub_id);
  if (read.state == LumicState::Progress) {
    LumicProgress& progress = read.progress.emplace();
    serialization::Deserialize(in, progress.overall_value);
    serialization::Deserialize(in, progress.product_value);
    serialization::Deserialize(in, progress.desc);
  } else if (read.state == LumicState::Finished) {
    LumicFinished& finished = read.finished.emplace();
    serialization::Deserialize(in, finished.result);
    finished.restart_required = ReadFlag(in);
    finished.silent_restart = ReadFlag(in);
    serialization::DeserializeSeqContainer(in, finished.changed_components.added);
    serialization::DeserializeSeqContainer(in, finished.changed_components.removed);
  }
  record = std::move(read);
}

// The tuple adds nothing to the bytes: its binary form is exactly that of its one element.
void Serialize(serialization::out_stream_ifc& out, const LumicDataTuple& value) { Serialize(out, std::get<0>(value)); }
void Deserialize(serialization::in_stream_ifc& in, LumicDataTuple& value) { Deserialize(in, std::get<0>(value)); }

void ToJson(Json::Value& out, const LumicData& record) {
  using serialization::ToJson;
  // Whatever the caller's value held before is replaced, so no old members remain beside the new
  // ones.
  out = Json::Value(Json::objectValue);
  ToJson(out["product_id"], record.product_id);
  out["brand"] = static_cast<std::int32_t>(record.brand);
  out["product"] = static_cast<std::int32_t>(record.product);
  out["operation"] = static_cast<std::int32_t>(record.operation);
  out["state"] = static_cast<std::int32_t>(record.state);
  out["id"] = record.id;
  out["sub_id"] = record.sub_id;
  if (record.state == LumicState::Progress) {
    // Indexing creates the member as null even when the record has no progress. FromJson treats
    // null as absent, so the optional stays empty over a JSON round trip, whereas the binary form
    // brings back a record of defaults.
    Json::Value& progress = out["progress"];
    if (record.progress) {
      progress["overall_value"] = record.progress->overall_value;
      progress["product_value"] = record.progress->product_value;
      progress["desc"] = record.progress->desc;
    }
  } else if (record.state == LumicState::Finished) {
    Json::Value& finished = out["finished"];
    if (record.finished) {
      finished["result"] = record.finished->result;
      finished["restart_required"] = record.finished->restart_required;
      finished["silent_restart"] = record.finished->silent_restart;
      Json::Value& changed = finished["changed_components"];
      ToJson(changed["added"], record.finished->changed_components.added);
      ToJson(changed["removed"], record.finished->changed_components.removed);
    }
  }
}

void FromJson(const Json::Value& json, LumicData& record) {
  using serialization::impl::FromJsonMember;
  LumicData read;
  FromJsonMember(read.product_id, json, std::wstring(), "product_id");
  ReadEnumMember(read.brand, json, branding::Brand::unknown, "brand");
  ReadEnumMember(read.product, json, branding::Product::unknown, "product");
  ReadEnumMember(read.operation, json, LumicOperation::None, "operation");
  ReadEnumMember(read.state, json, LumicState::None, "state");
  FromJsonMember(read.id, json, std::string(), "id");
  FromJsonMember(read.sub_id, json, std::string(), "sub_id");
  if (read.state == LumicState::Progress) {
    // Without the object the state is still Progress but the optional stays empty, so users of the
    // record must test it and not rely on the state alone.
    if (const Json::Value* progress = detail::ObjectMember(json, "progress")) {
      LumicProgress& p = read.progress.emplace();
      FromJsonMember(p.overall_value, *progress, 0u, "overall_value");
      FromJsonMember(p.product_value, *progress, 0u, "product_value");
      FromJsonMember(p.desc, *progress, std::string(), "desc");
    }
  } else if (read.state == LumicState::Finished) {
    if (const Json::Value* finished = detail::ObjectMember(json, "finished")) {
      LumicFinished& f = read.finished.emplace();
      FromJsonMember(f.result, *finished, 0u, "result");
      FromJsonMember(f.restart_required, *finished, false, "restart_required");
      FromJsonMember(f.silent_restart, *finished, false, "silent_restart");
      // A missing or null object leaves both lists empty; the rest of the finished part is kept.
      if (const Json::Value* changed = detail::ObjectMember(*finished, "changed_components")) {
        FromJsonMember(f.changed_components.added, *changed, std::vector<std::wstring>(), "added");
        FromJsonMember(f.changed_components.removed, *changed, std::vector<std::wstring>(), "removed");
      }
    }
  }
  record = std::move(read);
}

void RegisterLumicDataType() {
  static std::once_flag once;
  // Concurrent callers wait here until the first registration is done. If it throws, the flag
  // stays unset and the next call tries again.
  std::call_once(once, [] {
    serialization::serialization_traits_impl::register_type<LumicDataTuple>(serialization::ModuleTypeRegistrations(),
                                                                            *serialization::BinSerialization());
  });
}

}  // namespace plx::lumic
