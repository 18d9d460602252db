// Fuzz target: arbitrary bytes as a stored record file, read as the record sender reads one: through the
// locked file stream, the magic and version, the item list of version 2, the DPAPI content of version 3 and
// its item list, the envelope of version 1. Every failure is an exception of the reader, never a crash.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "base/files/operations/file_content.h"
#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "telemetry/records/fuzz/fuzz_setup.h"
#include "telemetry/records/store/record_files.h"
#include "telemetry/records/store/stored_items.h"

namespace {

constexpr wchar_t k_path[] = L"C:\\Store\\00000000-0000-4000-8000-000000000001";

void ReadLikeTheSender(std::size_t file_size) {
  using namespace plx::tolbin_client;
  StoredFile file;
  {
    plx::serialization::in_file_stream stream;
    stream.Open(k_path);
    file = ReadStoredFile(stream);
  }
  if (file.version == 3) {
    const Bytes plain = UnprotectStoredContent(file.content);
    plx::serialization::in_blob_ref_stream in(plain);
    file.items = ReadItemList(in);
  } else if (file.version == 1) {
    plx::tolbin_data::proto::Envelope envelope;
    envelope.ParseFromArray(file.content.data(), static_cast<int>(file.content.size()));
  }
  std::size_t bytes = 0;
  for (const auto& item : file.items) bytes += item.payload.size();
  // Announced lengths make nothing up: the payloads of a version-2 list are bytes of the file.
  if (file.version == 2 && bytes > file_size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::tolbin_client::fuzzing::SetUpRecordFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plx::files::set_file_content(k_path, data, size, plx::files::content_create_always);
  try {
    ReadLikeTheSender(size);
  } catch (const std::exception&) {
  }
  return 0;
}
