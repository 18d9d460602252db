#include "telemetry/messages/schema_registration.h"

#include <google/protobuf/descriptor.h>

#include "plx/framework/gpb/tolbin/device_info.pb.h"
#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "plx/framework/gpb/tolbin/error_msg.pb.h"

namespace plx::telemetry::messages {

namespace {

// The first request for a descriptor adds its file to the generated pool and assigns its descriptors.
template <class Message>
void build(const char* file_name) {
  const google::protobuf::Descriptor* message = Message::descriptor();
  Message::default_instance().GetReflection();
  const google::protobuf::FileDescriptor* file =
      google::protobuf::DescriptorPool::generated_pool()->FindFileByName(file_name);
  GOOGLE_CHECK(file != nullptr && file == message->file()) << "schema file not registered under " << file_name;
}

}  // namespace

void register_telemetry_schemas() {
  build<plx::tolbin_data::proto::Envelope>(kSchemaFileNames[0]);
  build<plx::tolbin_client::proto::current::Errors>(kSchemaFileNames[1]);
  build<com::dorad::analytics::proto::blob::deviceinfo::HardwareInfo>(kSchemaFileNames[2]);
}

}  // namespace plx::telemetry::messages
