// The client-parameters schema as the runtime sees it: every field's number, label, type and packing, the
// names that the generated accessors derive from, and the schema file's identity.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include "plx/framework/gpb/ipm/ipm.pb.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using com::dorad::ipm::ClientParameters;

enum class kind { optional_int64, optional_string, optional_bool, repeated_string, packed_int32, other };

kind kind_of(const FieldDescriptor& f) {
  if (f.is_repeated()) {
    if (f.type() == FieldDescriptor::TYPE_STRING && !f.is_packed()) return kind::repeated_string;
    if (f.type() == FieldDescriptor::TYPE_INT32 && f.is_packed()) return kind::packed_int32;
    return kind::other;
  }
  if (f.label() != FieldDescriptor::LABEL_OPTIONAL) return kind::other;
  switch (f.type()) {
    case FieldDescriptor::TYPE_INT64: return kind::optional_int64;
    case FieldDescriptor::TYPE_STRING: return kind::optional_string;
    case FieldDescriptor::TYPE_BOOL: return kind::optional_bool;
    default: return kind::other;
  }
}

const Descriptor& message() { return *ClientParameters::descriptor(); }

TEST(ClientParametersSchema, FileAndMessageIdentity) {
  const auto& file = *message().file();
  EXPECT_EQ(message().full_name(), "com.dorad.ipm.ClientParameters");
  EXPECT_EQ(file.name(), "plx/framework/gpb/ipm/ipm.proto");
  EXPECT_EQ(file.package(), "com.dorad.ipm");
  EXPECT_EQ(file.syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO2);
  EXPECT_EQ(file.dependency_count(), 0);
  EXPECT_EQ(file.message_type_count(), 1);
  EXPECT_EQ(file.enum_type_count(), 0);
  EXPECT_EQ(file.extension_count(), 0);
  EXPECT_EQ(file.service_count(), 0);
  // No file option: the default optimisation, with descriptors and reflection.
  EXPECT_EQ(file.options().ByteSizeLong(), 0u);
  EXPECT_EQ(message().options().ByteSizeLong(), 0u);
  EXPECT_EQ(message().nested_type_count(), 0);
  EXPECT_EQ(message().enum_type_count(), 0);
  EXPECT_EQ(message().oneof_decl_count(), 0);
  EXPECT_EQ(message().extension_range_count(), 0);
  EXPECT_EQ(message().reserved_range_count(), 0);
}

TEST(ClientParametersSchema, FieldCountsNumbersAndKinds) {
  std::map<kind, int> counts;
  std::set<int> numbers;
  std::set<std::string> packed;
  for (int i = 0; i < message().field_count(); ++i) {
    const FieldDescriptor& f = *message().field(i);
    ++counts[kind_of(f)];
    EXPECT_TRUE(numbers.insert(f.number()).second) << f.name();
    if (f.is_packed()) packed.insert(f.name());
    EXPECT_FALSE(f.is_required()) << f.name();
    EXPECT_FALSE(f.has_default_value()) << f.name();
    EXPECT_FALSE(f.has_json_name()) << f.name();
    EXPECT_EQ(f.options().ByteSizeLong(), f.is_packed() ? 2u : 0u) << f.name();  // only [packed = true]
  }
  EXPECT_EQ(message().field_count(), 905);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 2672);
  EXPECT_EQ(counts[kind::optional_int64], 562);
  EXPECT_EQ(counts[kind::optional_string], 226);
  EXPECT_EQ(counts[kind::optional_bool], 81);
  EXPECT_EQ(counts[kind::repeated_string], 27);
  EXPECT_EQ(counts[kind::packed_int32], 9);
  EXPECT_EQ(counts[kind::other], 0);
  EXPECT_EQ(packed, (std::set<std::string>{"OSVersion", "FlashVersion", "UIVersion", "ApplicationVersion",
                                           "TalvoBoxFirmwareVersion", "AVRunningVersion", "CampaignLibrary",
                                           "WebViewVersion", "DesignSystemVersion"}));
}

TEST(ClientParametersSchema, NamesBeginWithCapitalAndDifferOnceLowerCased) {
  std::set<std::string> lowered;
  for (int i = 0; i < message().field_count(); ++i) {
    const std::string& name = message().field(i)->name();
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[0]))) << name;
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    EXPECT_TRUE(lowered.insert(lower).second) << name;
  }
}

TEST(ClientParametersSchema, FieldsTheEngineFills) {
  const std::pair<const char*, std::pair<int, kind>> filled[] = {
      {"Product", {1, kind::optional_int64}},
      {"ProductVersionPrimary", {2, kind::optional_int64}},
      {"ProductVersionSecondary", {3, kind::optional_int64}},
      {"ProductBuildNumber", {4, kind::optional_int64}},
      {"BuildName", {5, kind::repeated_string}},
      {"OSVersion", {12, kind::packed_int32}},
      {"InstallationAge", {17, kind::optional_int64}},
      {"HardwareGuid", {57, kind::optional_string}},
      {"RAMSize", {62, kind::optional_string}},
      {"Midex", {144, kind::optional_string}},
      {"UpdateRepoId", {315, kind::optional_string}},
      {"ActiveProducts", {468, kind::repeated_string}},
  };
  for (const auto& [name, expected] : filled) {
    const FieldDescriptor* f = message().FindFieldByName(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->number(), expected.first) << name;
    EXPECT_EQ(kind_of(*f), expected.second) << name;
  }
}

}  // namespace
