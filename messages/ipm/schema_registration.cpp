#include "messages/ipm/schema_registration.h"

#include <cstdio>

#include <google/protobuf/descriptor.h>

#include "plx/framework/gpb/ipm/ipm.pb.h"

namespace plx::messages::ipm {

std::string per_module_schema_name(std::uintptr_t load_address) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(load_address & 0xFFFFFFFFu));
  return std::string(kSchemaFileName) + "_" + digits;
}

void register_client_parameters_schema() {
  // The first request for the descriptor adds the file to the generated pool and assigns its descriptors.
  const google::protobuf::Descriptor* message = com::dorad::ipm::ClientParameters::descriptor();
  com::dorad::ipm::ClientParameters::default_instance().GetReflection();
  const google::protobuf::FileDescriptor* file =
      google::protobuf::DescriptorPool::generated_pool()->FindFileByName(kSchemaFileName);
  GOOGLE_CHECK(file != nullptr && file == message->file())
      << "schema file not registered under " << kSchemaFileName;
}

}  // namespace plx::messages::ipm
