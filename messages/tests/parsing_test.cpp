// Parsing received bytes: unknown and mistyped fields kept and written back last, repeated occurrences,
// packed and single list elements, wide varints, closed enums, required fields and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <google/protobuf/stubs/logging.h>

#include <string>
#include <vector>

#include "messages/events/offers.pb.h"
#include "messages/submission/cultrix_samples.pb.h"
#include "messages/submission/sample_lab.pb.h"
#include "messages/submission/submission.pb.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "wire_bytes.h"

namespace {

using namespace plx::messages::testing;
using com::dorad::ipm::ClientParameters;
using plx::vavovorav::events::proto::Offers;
using plx::vavovorav::events::proto::Offers_RegistryData;

TEST(Parsing, UnknownAndMistypedFieldsComeOutAfterTheDeclaredOnes) {
  const std::string unknown_3000 = tag(3000, wire_varint) + varint(7);
  const std::string product_as_string = tag(1, wire_length) + varint(1) + "x";
  ClientParameters m;
  ASSERT_TRUE(m.ParseFromString(bytes("80 A7 01 01") + unknown_3000 + product_as_string + bytes("10 02")));
  EXPECT_FALSE(m.has_product());
  EXPECT_EQ(m.productversionprimary(), 2);
  EXPECT_EQ(m.npucount(), 1);
  EXPECT_EQ(hex(m.SerializeAsString()), hex(bytes("10 02 80 A7 01 01") + unknown_3000 + product_as_string));
}

TEST(Parsing, RepeatedOccurrencesKeepTheLastValueAndAppendToLists) {
  ClientParameters m;
  m.add_buildname("before");
  ASSERT_TRUE(m.MergeFromString(bytes("08 01 08 02 52 01 61 52 01 62 2A 01 78 2A 01 79 2A 01 7A")));
  EXPECT_EQ(m.product(), 2);
  EXPECT_EQ(m.programlanguageisocode(), "b");
  EXPECT_EQ(std::vector<std::string>(m.buildname().begin(), m.buildname().end()),
            (std::vector<std::string>{"before", "x", "y", "z"}));
}

TEST(Parsing, PackedAndSingleElementsMixAndKeepTheLow32Bits) {
  const std::string packed_run = tag(12, wire_length) + varint(2) + varint(1) + varint(2);
  const std::string wide = tag(12, wire_varint) + varint((1ull << 32) + 5);
  const std::string single = tag(12, wire_varint) + varint(3);
  // A bool whose varint has only bit 32 set: any non-zero 64-bit varint reads true.
  const std::string wide_bool = tag(302, wire_varint) + varint(1ull << 32);
  ClientParameters m;
  ASSERT_TRUE(m.ParseFromString(packed_run + wide + single + packed_run + wide_bool));
  EXPECT_EQ(std::vector<int>(m.osversion().begin(), m.osversion().end()), (std::vector<int>{1, 2, 5, 3, 1, 2}));
  EXPECT_TRUE(m.has_googleadvertisinglimitedtrackingenabled());
  EXPECT_TRUE(m.googleadvertisinglimitedtrackingenabled());
}

TEST(Parsing, ResolutionOutsideTheEnumStaysUnsetAndIsWrittenBackAfterTheKnownFields) {
  SbResponse response;
  ASSERT_TRUE(response.ParseFromString(bytes("12 05 08 05 12 01 75")));
  ASSERT_TRUE(response.has_plain_data_resolution());
  const SbPlainDataResolution& r = response.plain_data_resolution();
  EXPECT_FALSE(r.has_resolution());
  EXPECT_EQ(r.resolution(), SbPlainDataResolution::RESOLUTION_DELETE);
  EXPECT_EQ(r.upload_id(), "u");
  EXPECT_EQ(hex(serialize(response)), "12 05 12 01 75 08 05");
}

TEST(Parsing, SubmitTypeUnsetReadsMinusOne) {
  CultrixSamples::SbCultrixSampleMetadata m;
  ASSERT_TRUE(m.ParseFromString(bytes("18 08 08 02")));  // 8 is outside the list
  EXPECT_FALSE(m.has_submit_type());
  EXPECT_EQ(m.submit_type(), CultrixSamples::SUBMIT_TYPE_UNSET);
  EXPECT_EQ(m.file_size(), 1);
  EXPECT_EQ(hex(serialize(m)), "08 02 18 08");
}

TEST(Parsing, RegistryDataOutsideTheHiveListOrIncompleteFailsTheInitializationCheck) {
  const std::string hive_3 = bytes("08 03 12 01 6B 1A 01 76");
  Offers_RegistryData data;
  EXPECT_FALSE(data.ParseFromString(hive_3));
  ASSERT_TRUE(data.ParsePartialFromString(hive_3));
  EXPECT_FALSE(data.has_hive());
  EXPECT_EQ(data.hive(), Offers_RegistryData::HIVE_CURRENT_USER);
  EXPECT_EQ(data.key(), "k");
  EXPECT_FALSE(data.IsInitialized());
  EXPECT_EQ(hex(serialize(data)), "12 01 6B 1A 01 76 08 03");

  Offers offers;
  EXPECT_FALSE(offers.ParseFromString(tag(1, wire_length) + varint(hive_3.size()) + hive_3));
  // A hive within the list and the other two required fields make both messages whole.
  const std::string whole = bytes("08 02 12 01 6B 1A 01 76");
  EXPECT_TRUE(offers.ParseFromString(tag(1, wire_length) + varint(whole.size()) + whole));
  EXPECT_TRUE(offers.IsInitialized());
}

TEST(Parsing, OffersMissingARequiredFieldSerializesPartially) {
  Offers offers;
  auto& data = *offers.add_registry_data();
  data.set_hive(Offers_RegistryData::HIVE_LOCAL_MACHINE);
  data.set_value_name("v");  // no key
  EXPECT_FALSE(data.IsInitialized());
  EXPECT_FALSE(offers.IsInitialized());
  EXPECT_EQ(hex(serialize(offers)), "0A 05 08 02 1A 01 76");
}

struct captured_log {
  static std::vector<std::string>& lines() {
    static std::vector<std::string> seen;
    return seen;
  }
  static void handler(google::protobuf::LogLevel, const char*, int, const std::string& message) {
    lines().push_back(message);
  }
};

TEST(Parsing, BytesThatAreNotUtf8GoThroughUnchangedAndUnreported) {
  const std::string not_utf8 = "\xC3\x28";
  auto* previous = google::protobuf::SetLogHandler(&captured_log::handler);
  captured_log::lines().clear();

  ClientParameters m;
  m.set_programlanguageisocode(not_utf8);
  m.add_buildname(not_utf8);
  ClientParameters back;
  ASSERT_TRUE(back.ParseFromString(m.SerializeAsString()));
  EXPECT_EQ(back.programlanguageisocode(), not_utf8);
  EXPECT_EQ(back.buildname(0), not_utf8);

  plx::mervik::submission::proto::Submission submission;
  submission.set_shield(not_utf8);
  submission.add_detection_names(not_utf8);
  plx::mervik::submission::proto::Submission submission_back;
  ASSERT_TRUE(submission_back.ParseFromString(serialize(submission)));
  EXPECT_EQ(submission_back.shield(), not_utf8);
  EXPECT_EQ(submission_back.detection_names(0), not_utf8);

  google::protobuf::SetLogHandler(previous);
  EXPECT_TRUE(captured_log::lines().empty()) << captured_log::lines().front();
}

}  // namespace
