// The encoding of every wire message, pinned by bytes that other parties read: each case is serialized to
// its bytes, parsed back to the same fields, and read by a decoder that is not the generated code.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include <google/protobuf/message.h>

#include "decode_raw.h"
#include "messages/events/installation_events.pb.h"
#include "messages/events/offers.pb.h"
#include "messages/submission/cultrix_samples.pb.h"
#include "messages/submission/sample_lab.pb.h"
#include "messages/submission/submission.pb.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "wire_bytes.h"

namespace {

using namespace plx::messages::testing;
using com::dorad::ipm::ClientParameters;
using CultrixSamples::SbCultrixSampleMetadata;
using plx::mervik::submission::proto::Submission;
using plx::vavovorav::events::installation_events::proto::PshData;
using plx::vavovorav::events::proto::Offers;
using plx::vavovorav::events::proto::Offers_RegistryData;
using plx::vavovorav::events::proto::Pgdwlid;

template <class T>
bool has_unknown_fields(const T& message) {
  if constexpr (std::is_base_of_v<google::protobuf::Message, T>) {
    return !message.GetReflection()->GetUnknownFields(message).empty();
  } else {
    return !message.unknown_fields().empty();
  }
}

struct golden {
  std::string name;
  std::function<std::unique_ptr<google::protobuf::MessageLite>()> build;
  // Parses `bytes` into a new message of the case's type; false when it fails or keeps unknown fields.
  std::function<bool(const std::string& bytes, std::string& reserialized)> parse_back;
  std::string hex;
  std::string decoded;  // protoc --decode_raw
};

template <class T>
golden make(std::string name, std::function<void(T&)> fill, std::string hex_bytes, std::string decoded) {
  return {std::move(name),
          [fill] {
            auto m = std::make_unique<T>();
            fill(*m);
            return m;
          },
          [](const std::string& data, std::string& reserialized) {
            T m;
            if (!m.ParsePartialFromString(data) || has_unknown_fields(m)) return false;
            reserialized = serialize(m);
            return true;
          },
          std::move(hex_bytes), std::move(decoded)};
}

template <class T>
golden empty(std::string name) {
  return make<T>(std::move(name), [](T&) {}, "", "");
}

const std::string minus_one = "FF FF FF FF FF FF FF FF FF 01";

std::vector<golden> cases() {
  return {
      make<ClientParameters>("Product0", [](auto& m) { m.set_product(0); }, "08 00", "1: 0\n"),
      make<ClientParameters>("Product300", [](auto& m) { m.set_product(300); }, "08 AC 02", "1: 300\n"),
      make<ClientParameters>("ProductMinusOne", [](auto& m) { m.set_product(-1); }, "08 " + minus_one,
                             "1: 18446744073709551615\n"),
      make<ClientParameters>("LanguageEn", [](auto& m) { m.set_programlanguageisocode("en"); }, "52 02 65 6E",
                             "10: \"en\"\n"),
      make<ClientParameters>("LanguagePresentEmpty", [](auto& m) { m.set_programlanguageisocode(""); }, "52 00",
                             "10: \"\"\n"),
      make<ClientParameters>("InstallationAgeTwoByteTag", [](auto& m) { m.set_installationage(5); }, "88 01 05",
                             "17: 5\n"),
      make<ClientParameters>("NPUCountThreeByteTag", [](auto& m) { m.set_npucount(1); }, "80 A7 01 01",
                             "2672: 1\n"),
      make<ClientParameters>("BuildNameOneElement", [](auto& m) { m.add_buildname("a"); }, "2A 01 61", "5: \"a\"\n"),
      // The decoder reads the packed run 0A 00 as a nested message holding an empty field 1.
      make<ClientParameters>("OSVersionTenAndZero",
                             [](auto& m) {
                               m.add_osversion(10);
                               m.add_osversion(0);
                             },
                             "62 02 0A 00", "12 {\n  1: \"\"\n}\n"),
      make<ClientParameters>("OSVersionMinusOne", [](auto& m) { m.add_osversion(-1); }, "62 0A " + minus_one,
                             "12: \"\\377\\377\\377\\377\\377\\377\\377\\377\\377\\001\"\n"),
      make<ClientParameters>("FlashVersionOneAndMinusOne",
                             [](auto& m) {
                               m.add_flashversion(1);
                               m.add_flashversion(-1);
                             },
                             "9A 02 0B 01 " + minus_one,
                             "35: \"\\001\\377\\377\\377\\377\\377\\377\\377\\377\\377\\001\"\n"),
      make<ClientParameters>("FlashVersionEmptiedAgain",
                             [](auto& m) {
                               m.add_flashversion(1);
                               m.clear_flashversion();
                             },
                             "", ""),
      make<ClientParameters>("SetOrderDoesNotMatter",
                             [](auto& m) {
                               m.set_npucount(1);
                               m.set_product(1);
                             },
                             "08 01 80 A7 01 01", "1: 1\n2672: 1\n"),
      make<SbCultrixSampleMetadata>("FileSizeZigZag", [](auto& m) { m.set_file_size(1); }, "08 02", "1: 2\n"),
      make<SbCultrixSampleMetadata>("DataOffsetZigZag", [](auto& m) { m.set_data_offset(-1); }, "30 01", "6: 1\n"),
      make<SbCultrixSampleMetadata>("SubmitTypeUnsetWritten",
                                    [](auto& m) { m.set_submit_type(CultrixSamples::SUBMIT_TYPE_UNSET); },
                                    "18 " + minus_one, "3: 18446744073709551615\n"),
      make<Submission>("DetectionNamesOneFieldEach",
                       [](auto& m) {
                         m.add_detection_names("a");
                         m.add_detection_names("b");
                         m.add_detection_names("c");
                       },
                       "72 01 61 72 01 62 72 01 63", "14: \"a\"\n14: \"b\"\n14: \"c\"\n"),
      make<Submission>("Uint32NotSignExtended", [](auto& m) { m.set_size(0xFFFFFFFFu); }, "18 FF FF FF FF 0F",
                       "3: 4294967295\n"),
      make<SbRequest>("EmptyMetadataInRequest", [](auto& m) { m.mutable_metadata(); }, "0A 00", "1: \"\"\n"),
      make<SbRequest>("ClientIdSignExtended", [](auto& m) { m.set_client_id(-1); }, "28 " + minus_one,
                      "5: 18446744073709551615\n"),
      make<SbResponse>("ResolutionSubmitRaw",
                       [](auto& m) {
                         auto& r = *m.mutable_plain_data_resolution();
                         r.set_resolution(SbPlainDataResolution::RESOLUTION_SUBMIT_RAW);
                         r.set_server_address(std::string("\x7F\x00\x00\x01", 4));
                       },
                       "12 08 08 02 1A 04 7F 00 00 01", "2 {\n  1: 2\n  3: \"\\177\\000\\000\\001\"\n}\n"),
      make<Identity>("ProductIdBytes", [](auto& m) { m.set_product_id(std::string("\x01\x02\x03\x04", 4)); },
                     "4A 04 01 02 03 04", "9: \"\\001\\002\\003\\004\"\n"),
      make<Offers>("OfferedAndTryOffer",
                   [](auto& m) {
                     m.set_offered(true);
                     m.set_try_offer(true);
                   },
                   "60 01 68 01", "12: 1\n13: 1\n"),
      make<Offers_RegistryData>("DwordAllBitsFiveBytes",
                                [](auto& m) {
                                  m.set_hive(Offers_RegistryData::HIVE_LOCAL_MACHINE);
                                  m.set_key("k");
                                  m.set_value_name("v");
                                  m.set_dword_value(0xFFFFFFFFu);
                                },
                                "08 02 12 01 6B 1A 01 76 28 FF FF FF FF 0F",
                                "1: 2\n2: \"k\"\n3: \"v\"\n5: 4294967295\n"),
      make<Offers>("RegistryDataThenBrand",
                   [](auto& m) {
                     m.set_reactivation_brand("x");
                     auto& first = *m.add_registry_data();
                     first.set_hive(Offers_RegistryData::HIVE_CURRENT_USER);
                     first.set_key("a");
                     first.set_value_name("b");
                     first.set_string_value("c");
                     auto& second = *m.add_registry_data();
                     second.set_hive(Offers_RegistryData::HIVE_LOCAL_MACHINE);
                     second.set_key("d");
                     second.set_value_name("e");
                     second.set_binary_value(std::string("\x01", 1));
                   },
                   "0A 0B 08 01 12 01 61 1A 01 62 22 01 63 0A 0B 08 02 12 01 64 1A 01 65 32 01 01 12 01 78",
                   "1 {\n  1: 1\n  2: \"a\"\n  3: \"b\"\n  4: \"c\"\n}\n"
                   "1 {\n  1: 2\n  2: \"d\"\n  3: \"e\"\n  6: \"\\001\"\n}\n2: \"x\"\n"),
      make<Pgdwlid>("BothIdentifiers",
                    [](auto& m) {
                      m.set_pglpid("q");
                      m.set_pgdwlid("p");
                    },
                    "0A 01 70 12 01 71", "1: \"p\"\n2: \"q\"\n"),
      make<PshData>("Psh", [](auto& m) { m.set_psh("s"); }, "0A 01 73", "1: \"s\"\n"),
      empty<ClientParameters>("EmptyClientParameters"),
      empty<SbCultrixSampleMetadata>("EmptySampleMetadata"),
      empty<Submission>("EmptySubmission"),
      empty<SbRequest>("EmptyRequest"),
      empty<SbResponse>("EmptyResponse"),
      empty<SbMetadata>("EmptyMetadata"),
      empty<SbPlainDataResolution>("EmptyResolution"),
      empty<Identity>("EmptyIdentity"),
      empty<Offers>("EmptyOffers"),
      empty<Offers_RegistryData>("EmptyRegistryData"),
      empty<Pgdwlid>("EmptyPgdwlid"),
      empty<PshData>("EmptyPshData"),
  };
}

TEST(GoldenBytes, EachMessageBothWaysAndThroughAnIndependentDecoder) {
  for (const golden& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string expected = bytes(c.hex);
    const auto message = c.build();
    EXPECT_EQ(message->ByteSizeLong(), expected.size());
    EXPECT_EQ(hex(serialize(*message)), hex(expected));
    std::string again;
    ASSERT_TRUE(c.parse_back(expected, again));
    EXPECT_EQ(hex(again), hex(expected));
    EXPECT_EQ(decode_raw(expected), c.decoded);
  }
}

}  // namespace
