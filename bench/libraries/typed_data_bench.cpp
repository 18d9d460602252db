// A typed record of a few hundred fields to its binary form and back through the typed data holders, and to
// JSON text and back through the JSON conversion module, each against the same values to JSON text and back
// through jsoncpp alone.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_values.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/serialization/register_type.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace {

using namespace plx::serialization;

constexpr int k_fields = 100;  // of each kind: 300 fields

// The three vectors get their k_fields elements at construction. The conversions below index them
// without a size check, so a record must keep that length, and a default-constructed one is ready
// to be read into.
struct wide_record {
  static constexpr const char* data_type_name = "struct plx::bench::wide_record";
  std::vector<std::int32_t> numbers = std::vector<std::int32_t>(k_fields);
  std::vector<std::string> names = std::vector<std::string>(k_fields);
  std::vector<std::wstring> labels = std::vector<std::wstring>(k_fields);
};
// Field by field, as a structure of that many members is written.
void Serialize(out_stream_ifc& out, const wide_record& r) {
  // No count or field name is written here: the loop bound and the order number, name, label are
  // the whole layout, and Deserialize must repeat both exactly.
  for (int i = 0; i < k_fields; ++i) {
    Serialize(out, r.numbers[i]);
    Serialize(out, r.names[i]);
    Serialize(out, r.labels[i]);
  }
}
// Overwrites the elements in place and never resizes. A changed order here would read a string
// where a number was written.
void Deserialize(in_stream_ifc& in, wide_record& r) {
  for (int i = 0; i < k_fields; ++i) {
    Deserialize(in, r.numbers[i]);
    Deserialize(in, r.names[i]);
    Deserialize(in, r.labels[i]);
  }
}

// Its JSON form: one member per field, as the reference writes it.
void ToJson(Json::Value& out, const wide_record& r) {
  // The assignment drops whatever the value held before, so the result has just the members
  // number0, name0, label0 up to label99.
  out = Json::Value(Json::objectValue);
  for (int i = 0; i < k_fields; ++i) {
    const std::string n = std::to_string(i);
    // The qualification is needed: the ToJson declared here hides the library's from a plain call,
    // and a Json::Value argument makes the compiler look only in namespace Json.
    plx::serialization::ToJson(out["number" + n], r.numbers[i]);
    plx::serialization::ToJson(out["name" + n], r.names[i]);
    plx::serialization::ToJson(out["label" + n], r.labels[i]);
  }
}
void FromJson(const Json::Value& json, wide_record& r) {
  for (int i = 0; i < k_fields; ++i) {
    const std::string n = std::to_string(i);
    // The const operator[] gives a null value for an absent member and adds nothing to the object.
    plx::serialization::FromJson(json["number" + n], r.numbers[i]);
    plx::serialization::FromJson(json["name" + n], r.names[i]);
    plx::serialization::FromJson(json["label" + n], r.labels[i]);
  }
}

wide_record sample() {
  wide_record r;
  for (int i = 0; i < k_fields; ++i) {
    // Gives both signs: field 0 is -300000, field 37 is -6997, field 38 is 922 and field 99 is
    // 483981.
    r.numbers[i] = i * 7919 - 300000;
    r.names[i] = "field name " + std::to_string(i);
    // The é takes two bytes in UTF-8, so converting a label is more than a copy of ASCII
    // characters.
    r.labels[i] = L"label \u00e9 " + std::to_wstring(i);
  }
  return r;
}

// The static's initializer runs once, on the first call. Both benchmarks that use the module
// therefore share one registration of wide_record, made before either creates data by its name.
std::shared_ptr<IBinSerializationModule> module() {
  static const std::shared_ptr<IBinSerializationModule> m = [] {
    const char* env = std::getenv("DORAD_MACHINE_ROOT");
    plx::platform::attach_machine(env ? env : std::filesystem::temp_directory_path() / "dorad-bench-machine");
    auto bin = BinSerialization();
    serialization_traits_impl::register_type<wide_record>(ModuleTypeRegistrations(), *bin);
    return bin;
  }();
  return m;
}

void BM_RecordRoundTrip_ours(benchmark::State& state) {
  const auto bin = module();
  const wide_record record = sample();
  for (auto _ : state) {
    const auto sender = bin->CreateData(wide_record::data_type_name);
    DataAs<SerializableData<wide_record>>(*sender)->SetValue(record);
    // Nothing here frees the bytes, and sender stays alive until the end of the iteration, after
    // receiver has taken them.
    const std::uint8_t* bytes = nullptr;
    const std::size_t count = sender->GetData().GetSerializedData(&bytes);
    const auto receiver = bin->CreateData(wide_record::data_type_name);
    receiver->GetData().SetSerializedData(bytes, count);
    benchmark::DoNotOptimize(DataAs<SerializableData<wide_record>>(*receiver)->Value().numbers.back());
  }
}
BENCHMARK(BM_RecordRoundTrip_ours)->Name("typed_record_binary_round_trip/ours");

void BM_RecordRoundTrip_reference(benchmark::State& state) {
  const wide_record record = sample();
  Json::FastWriter writer;
  for (auto _ : state) {
    Json::Value value(Json::objectValue);
    for (int i = 0; i < k_fields; ++i) {
      const std::string n = std::to_string(i);
      value["number" + n] = record.numbers[i];
      value["name" + n] = record.names[i];
      // jsoncpp holds narrow strings, so the wide labels are converted on the way out and again on
      // the way back, both inside the timed loop.
      value["label" + n] = plx::platform::to_utf8(record.labels[i]);
    }
    const std::string text = writer.write(value);
    Json::Value parsed;
    Json::Reader().parse(text, parsed);
    // Built anew in each iteration, so allocating its vectors is part of the measured time.
    wide_record back;
    for (int i = 0; i < k_fields; ++i) {
      const std::string n = std::to_string(i);
      back.numbers[i] = parsed["number" + n].asInt();
      back.names[i] = parsed["name" + n].asString();
      back.labels[i] = plx::platform::from_utf8(parsed["label" + n].asString());
    }
    benchmark::DoNotOptimize(back.numbers.back());
  }
}
BENCHMARK(BM_RecordRoundTrip_reference)->Name("typed_record_binary_round_trip/reference");

// The envelope written as text and parsed again, as it crosses to a JSON peer.
void BM_RecordJsonRoundTrip_ours(benchmark::State& state) {
  // Called for its effects too: it attaches the machine and registers the record type before the
  // conversion module is fetched.
  const auto bin = module();
  const auto json = JsonConversion();
  const wide_record record = sample();
  Json::FastWriter writer;
  for (auto _ : state) {
    const auto sender = bin->CreateData(wide_record::data_type_name);
    DataAs<SerializableData<wide_record>>(*sender)->SetValue(record);
    const std::string text = writer.write(json->DataToJson(sender));
    Json::Value parsed;
    Json::Reader().parse(text, parsed);
    const auto receiver = json->DataFromJson(parsed, true);
    benchmark::DoNotOptimize(DataAs<SerializableData<wide_record>>(*receiver)->Value().numbers.back());
  }
}
BENCHMARK(BM_RecordJsonRoundTrip_ours)->Name("typed_record_json_round_trip/ours");
// The same function is registered a second time, so that the JSON case has a reference under its
// own name.
BENCHMARK(BM_RecordRoundTrip_reference)->Name("typed_record_json_round_trip/reference");

}  // namespace
