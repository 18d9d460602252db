// The start-up registration of the client-parameters schema, linked into this program as into a module, and
// the per-module name of the schema file.
#include <gtest/gtest.h>

#include <cstdint>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/generated_message_reflection.h>

#include "messages/ipm/schema_registration.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"

namespace {

using plx::messages::ipm::per_module_schema_name;

// Each case runs in a process of its own, so this is the first thing after start-up to look at the schema.
// The runtime fills the file's metadata when it assigns the descriptors, on first use unless the start-up
// step did it; reading the generated table does not trigger that assignment.
TEST(SchemaStartup, DescriptorsAreBuiltBeforeMain) {
  const auto& table = descriptor_table_plx_2fframework_2fgpb_2fipm_2fipm_2eproto;
  EXPECT_TRUE(table.is_initialized);
  ASSERT_NE(table.file_level_metadata, nullptr);
  EXPECT_NE(table.file_level_metadata[0].descriptor, nullptr);
  EXPECT_NE(table.file_level_metadata[0].reflection, nullptr);
}

TEST(SchemaStartup, FileIsFoundUnderItsDescriptorName) {
  const google::protobuf::FileDescriptor* file =
      google::protobuf::DescriptorPool::generated_pool()->FindFileByName("plx/framework/gpb/ipm/ipm.proto");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file, com::dorad::ipm::ClientParameters::descriptor()->file());
  // Registering again is harmless: the runtime builds the file once.
  plx::messages::ipm::register_client_parameters_schema();
  EXPECT_EQ(file, com::dorad::ipm::ClientParameters::descriptor()->file());
}

TEST(SchemaStartup, PerModuleNameCarriesTheLowLoadAddressBits) {
  const struct {
    std::uintptr_t address;
    const char* name;
  } cases[] = {
      {0x10000000u, "plx/framework/gpb/ipm/ipm.proto_10000000"},
      {0x0u, "plx/framework/gpb/ipm/ipm.proto_00000000"},
      {0xABu, "plx/framework/gpb/ipm/ipm.proto_000000ab"},
      {0xFFFFFFFFu, "plx/framework/gpb/ipm/ipm.proto_ffffffff"},
      {static_cast<std::uintptr_t>(0x00007F3A12C0F000ull), "plx/framework/gpb/ipm/ipm.proto_12c0f000"},
  };
  for (const auto& c : cases) EXPECT_EQ(per_module_schema_name(c.address), c.name) << std::hex << c.address;
  // Two modules loaded at different addresses get different names.
  EXPECT_NE(per_module_schema_name(0x10000000u), per_module_schema_name(0x10010000u));
}

}  // namespace
