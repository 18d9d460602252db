// Copies, merges and clears of the messages, and the request digest that relies on a deterministic
// serializer.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/arena.h>
#include <google/protobuf/unknown_field_set.h>

#include "messages/events/offers.pb.h"
#include "messages/submission/cultrix_samples.pb.h"
#include "messages/submission/sample_lab.pb.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "wire_bytes.h"

namespace {

using namespace plx::messages::testing;
using com::dorad::ipm::ClientParameters;

// One field of every kind, a present empty string and an unknown field.
void fill_every_kind(ClientParameters& m) {
  m.set_product(-3);
  m.set_googleadvertisinglimitedtrackingenabled(false);
  m.set_programlanguageisocode("en");
  m.set_osregionalsettings("");
  m.add_buildname("a");
  m.add_buildname("");
  m.add_osversion(10);
  m.add_osversion(-1);
  m.mutable_unknown_fields()->AddVarint(3000, 7);
}

std::vector<std::string> build_names(const ClientParameters& m) { return {m.buildname().begin(), m.buildname().end()}; }

TEST(CopyMerge, CopyWritesTheSameBytesAndIsIndependentBothWays) {
  ClientParameters source;
  fill_every_kind(source);
  const std::string source_bytes = source.SerializeAsString();
  EXPECT_NE(source_bytes.find(bytes("5A 00")), std::string::npos);  // the present empty string

  ClientParameters copy(source);
  EXPECT_EQ(hex(copy.SerializeAsString()), hex(source_bytes));
  EXPECT_TRUE(copy.has_osregionalsettings());
  EXPECT_FALSE(copy.has_creditmonitor());

  copy.set_programlanguageisocode("de");
  copy.add_buildname("b");
  copy.add_osversion(1);
  copy.mutable_unknown_fields()->AddVarint(3001, 1);
  EXPECT_EQ(hex(source.SerializeAsString()), hex(source_bytes));

  const std::string copy_bytes = copy.SerializeAsString();
  source.mutable_programlanguageisocode()->append("x");
  source.mutable_buildname(0)->assign("z");
  source.mutable_unknown_fields()->Clear();
  source.set_product(1);
  EXPECT_EQ(hex(copy.SerializeAsString()), hex(copy_bytes));
}

TEST(CopyMerge, CopyOfAnArenaMessageOutlivesTheArena) {
  auto arena = std::make_unique<google::protobuf::Arena>();
  auto* on_arena = google::protobuf::Arena::CreateMessage<ClientParameters>(arena.get());
  fill_every_kind(*on_arena);
  const std::string expected = on_arena->SerializeAsString();
  ClientParameters copy(*on_arena);
  EXPECT_EQ(copy.GetArena(), nullptr);
  arena.reset();
  EXPECT_EQ(hex(copy.SerializeAsString()), hex(expected));
  EXPECT_EQ(copy.programlanguageisocode(), "en");
}

TEST(CopyMerge, MergeAppendsListsAndTakesTheSourcesPresentFields) {
  ClientParameters target;
  target.add_buildname("a");
  target.set_product(1);
  target.set_installationage(9);  // only in the target
  ClientParameters source;
  source.add_buildname("b");
  source.add_buildname("c");
  source.set_product(2);
  source.set_osregionalsettings("");
  target.MergeFrom(source);
  EXPECT_EQ(build_names(target), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(target.product(), 2);
  EXPECT_EQ(target.installationage(), 9);
  EXPECT_TRUE(target.has_osregionalsettings());
  EXPECT_FALSE(target.has_programlanguageisocode());
}

TEST(CopyMerge, LiteMergeMergesSubMessagesFieldByField) {
  SbResponse target;
  target.mutable_plain_data_resolution()->set_offset(1);
  SbResponse source;
  source.mutable_plain_data_resolution()->set_length(2);
  source.set_response_data("r");
  target.MergeFrom(source);
  EXPECT_EQ(target.plain_data_resolution().offset(), 1);
  EXPECT_EQ(target.plain_data_resolution().length(), 2);
  EXPECT_EQ(target.response_data(), "r");
}

TEST(CopyMerge, ClearTwiceLeavesNothingToWrite) {
  ClientParameters m;
  fill_every_kind(m);
  for (int round = 0; round < 2; ++round) {
    m.Clear();
    EXPECT_FALSE(m.has_product());
    EXPECT_FALSE(m.has_osregionalsettings());
    EXPECT_EQ(m.programlanguageisocode(), "");
    EXPECT_EQ(m.buildname_size(), 0);
    EXPECT_EQ(m.osversion_size(), 0);
    EXPECT_EQ(m.ByteSizeLong(), 0u);
    EXPECT_EQ(m.SerializeAsString(), "");
  }
}

std::string sha1(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha1(), nullptr), 1);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

TEST(CopyMerge, RequestDigestCoversTheFirstSerialization) {
  CultrixSamples::SbCultrixSampleMetadata sample;
  sample.set_file_size(1234);
  sample.set_hash(std::string(32, '\x11'));
  sample.set_data_offset(0);
  SbRequest request;
  request.mutable_identity()->set_guid("guid");
  request.set_field_4(0);
  request.set_client_id(2);
  request.set_timestamp(1700000000);
  request.set_payload(serialize(sample));
  request.set_app_type(0);
  const std::string first = serialize(request);
  const std::string digest = sha1(first);
  ASSERT_EQ(digest.size(), 20u);
  request.mutable_metadata()->set_sha1_digest(digest);
  EXPECT_EQ(hex(serialize(request)), hex(bytes("0A 16 0A 14") + digest + first));
}

}  // namespace
