// The installed-products record in its two forms: golden bytes and JSON texts, the rules that drop or fill the
// optional parts by state, the readers' errors on hostile input, and the one registration per process.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_values.h"
#include "framework/serialization/module_type_registrations.h"
#include "services/lumic/lumic_data.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/peer_lines.h"

namespace plx::lumic {
namespace {

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

std::vector<std::uint8_t> Bytes(const LumicData& record) {
  serialization::out_blob_stream out;
  Serialize(out, LumicDataTuple{record});
  return out.TakeBlob();
}

LumicData Read(const std::vector<std::uint8_t>& bytes) {
  serialization::in_blob_ref_stream in(bytes);
  LumicDataTuple value;
  Deserialize(in, value);
  return std::get<0>(value);
}

std::string ErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

LumicData Base(LumicState state) {
  LumicData record;
  record.product_id = L"dorad-vpn";
  record.brand = branding::Brand::dorad;
  record.product = branding::Product::vpn;
  record.operation = LumicOperation::Update;
  record.state = state;
  record.id = "op";
  record.sub_id = "s";
  return record;
}

TEST(LumicTexts, StatesAndOperationsMatchExactlyElseNone) {
  EXPECT_EQ(LumicStateFromString("finished"), LumicState::Finished);
  EXPECT_EQ(LumicStateFromString("Progress"), LumicState::None);
  EXPECT_EQ(LumicStateFromString(""), LumicState::None);
  EXPECT_EQ(LumicOperationFromString("checkforupdates"), LumicOperation::CheckForUpdates);
  EXPECT_EQ(LumicOperationFromString("clear"), LumicOperation::Clear);
  EXPECT_EQ(LumicOperationFromString("Install"), LumicOperation::None);
  EXPECT_EQ(LumicOperationToString(LumicOperation::CompleteOperation), "completeoperation");
  EXPECT_EQ(LumicStateToString(static_cast<LumicState>(9)), "");
}

TEST(LumicRecordBinary, GoldenFormsByState) {
  LumicData progress_missing = Base(LumicState::Progress);
  LumicData finished = Base(LumicState::Finished);
  finished.finished = LumicFinished{7, true, false, {{L"a", L"b\U0001F600"}, {L"c"}}};
  LumicData starting = Base(LumicState::Starting);
  starting.progress = LumicProgress{1, 2, "x"};  // dropped: only state 2 carries it
  // The common head: "dorad-vpn" in UTF-16LE, brand 1, product 2, operation 5, id "op", sub_id "s".
  const std::string head =
      "09000000" "64006f007200610064002d00760070006e00" "01000000" "02000000" "05000000";
  const struct {
    const char* name;
    LumicData record;
    std::string hex;
  } cases[] = {
      {"progress absent", progress_missing,
       head + "02000000" "020000006f70" "0100000073" "00000000" "00000000" "00000000"},
      {"finished", finished,
       head + "03000000" "020000006f70" "0100000073" "07000000" "01" "00" "02000000" "010000006100"
              "030000006200" "3dd800de" "01000000" "010000006300"},
      {"starting", starting, head + "01000000" "020000006f70" "0100000073"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = Bytes(c.record);
    EXPECT_EQ(testing::hex_of(bytes), c.hex);
    LumicData expected = c.record;
    if (expected.state == LumicState::Progress) expected.progress = LumicProgress{};
    if (expected.state != LumicState::Progress) expected.progress.reset();
    EXPECT_EQ(Read(bytes), expected);
  }
}

TEST(LumicRecordBinary, CountsBeyondTheBytesFail) {
  std::vector<std::uint8_t> cut = Bytes(Base(LumicState::Finished));
  // The "added" count of the default finished record is the eighth byte from the end.
  cut[cut.size() - 8] = 0xFF;
  cut[cut.size() - 7] = 0xFF;
  EXPECT_NE(ErrorOf([&] { Read(cut); }).find("Invalid container size"), std::string::npos) << ErrorOf([&] { Read(cut); });
  std::vector<std::uint8_t> name = Bytes(Base(LumicState::None));
  name[0] = 0xF0;
  name[3] = 0x0F;
  EXPECT_NE(ErrorOf([&] { Read(name); }).find("Invalid string size"), std::string::npos);
  const std::vector<std::uint8_t> empty;
  EXPECT_NE(ErrorOf([&] { Read(empty); }), "no error");
}

TEST(LumicRecordJson, WrittenFormsByState) {
  LumicData starting = Base(LumicState::Starting);
  starting.progress = LumicProgress{1, 2, "x"};
  LumicData progress = Base(LumicState::Progress);
  progress.progress = LumicProgress{10, 20, "d"};
  LumicData finished_absent = Base(LumicState::Finished);
  const std::string head =
      R"({"brand":1,"id":"op","operation":5,"product":2,"product_id":"dorad-vpn",)";
  const struct {
    const char* name;
    LumicData record;
    std::string json;
  } cases[] = {
      {"starting", starting, head + R"("state":1,"sub_id":"s"})"},
      {"progress", progress,
       head + R"("progress":{"desc":"d","overall_value":10,"product_value":20},"state":2,"sub_id":"s"})"},
      {"finished absent", finished_absent,
       R"({"brand":1,"finished":null,"id":"op","operation":5,"product":2,"product_id":"dorad-vpn","state":3,)"
       R"("sub_id":"s"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value out;
    serialization::ToJson(out, LumicDataTuple{c.record});
    EXPECT_EQ(Compact(out), "[" + c.json + "]");
    LumicDataTuple back;
    serialization::FromJson(out, back);
    LumicData expected = c.record;
    if (expected.state != LumicState::Progress) expected.progress.reset();
    EXPECT_EQ(std::get<0>(back), expected);
  }
}

TEST(LumicRecordJson, ReadingFillsDefaultsAndNamesTheBadMember) {
  LumicDataTuple value;
  serialization::FromJson(Parse("[{}]"), value);
  EXPECT_EQ(std::get<0>(value), LumicData{});
  EXPECT_EQ(std::get<0>(value).product, branding::Product::unknown);

  serialization::FromJson(
      Parse(R"([{"state": 3, "progress": {"desc": "no"}, "finished": {"restart_required": true,
               "changed_components": {"added": ["x"]}}}])"),
      value);
  const LumicData& read = std::get<0>(value);
  EXPECT_FALSE(read.progress.has_value());
  ASSERT_TRUE(read.finished.has_value());
  EXPECT_TRUE(read.finished->restart_required);
  EXPECT_EQ(read.finished->changed_components.added, std::vector<std::wstring>{L"x"});

  const std::string member = "plx::serialization::impl::FromJsonMember: Error parsing ";
  const struct {
    const char* json;
    std::string error;
  } failures[] = {
      {"[{}, {}]", "plx::serialization::FromJson: Array size is not he same as tuple size."},
      {"{}", "plx::serialization::FromJson: Array value expected."},
      {R"([{"brand": "1"}])", member + "'brand' member: plx::serialization::FromJson: Numeric value expected."},
      {R"([{"state": 4294967296}])", member + "'state' member: plx::serialization::FromJson: Numeric value overflow."},
      {R"([{"id": 5}])", member + "'id' member: "},
      {R"([{"state": 3, "finished": {"silent_restart": 1}}])", member + "'silent_restart' member: "},
      {R"([{"state": 3, "finished": {"changed_components": {"removed": "x"}}}])",
       member + "'removed' member: plx::serialization::SeqContainerFromJson: Array value expected."},
      {R"([{"state": 2, "progress": 3}])", member + "'progress' member: "},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.json);
    const std::string error = ErrorOf([&] {
      LumicDataTuple target;
      serialization::FromJson(Parse(f.json), target);
    });
    EXPECT_EQ(error.substr(0, f.error.size()), f.error);
  }
}

// The serialization modules reach the platform: a fresh machine.
class LumicDataType : public plx::testing::machine_test {};

TEST_F(LumicDataType, RegisteredOnceUnderItsNameForBothModules) {
  const std::size_t before = serialization::ModuleTypeRegistrations().size();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { RegisterLumicDataType(); });
  for (auto& t : threads) t.join();
  RegisterLumicDataType();
  EXPECT_EQ(serialization::ModuleTypeRegistrations().size(), before + 2);

  const auto holder = serialization::BinSerialization()->CreateData(k_lumic_data_type_name);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->GetData().GetTypeName(), k_lumic_data_type_name);
  auto* data = serialization::DataAs<serialization::ConcreteData<LumicDataTuple>>(*holder);
  ASSERT_NE(data, nullptr);
  *data->PrepareForWriting() = LumicDataTuple{Base(LumicState::Starting)};
  const Json::Value envelope = serialization::JsonConversion()->DataToJson(holder);
  EXPECT_EQ(envelope["type"].asString(), k_lumic_data_type_name);
  const auto back = serialization::JsonConversion()->DataFromJson(envelope, true);
  ASSERT_NE(back, nullptr);
  auto* read = serialization::DataAs<serialization::ConcreteData<LumicDataTuple>>(*back);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::get<0>(read->Value()), Base(LumicState::Starting));
}

}  // namespace
}  // namespace plx::lumic
