// Fuzz target: the binary and JSON readers of the settings service's six request records over arbitrary
// bytes (the first byte picks the record, the rest is the payload, read as a blob and as JSON text). A read
// either fails with plx::exceptions::error or gives a record whose forms read back to it.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/blob_streams.h"
#include "settings/product/service/service_records.h"

namespace {

namespace rpc = plx::projects::settings_av::rpc;

template <class T>
void read_binary(const plx::serialization::blob& bytes) {
  T value{};
  try {
    plx::serialization::in_blob_ref_stream in(bytes);
    Deserialize(in, value);
  } catch (const plx::exceptions::error&) {
    return;
  }
  plx::serialization::out_blob_stream out;
  Serialize(out, value);
  const plx::serialization::blob written = out.TakeBlob();  // the stream refers to it, so it must outlive the read
  plx::serialization::in_blob_ref_stream again(written);
  T back{};
  Deserialize(again, back);
  if (!(back == value)) std::abort();
}

template <class T>
void read_json(const std::string& text) {
  Json::Value json;
  if (!Json::Reader().parse(text, json, false)) return;
  T value{};
  try {
    FromJson(json, value);
  } catch (const plx::exceptions::error&) {
    return;
  }
  Json::Value written;
  ToJson(written, value);
  T back{};
  FromJson(written, back);
  if (!(back == value)) std::abort();
}

template <class T>
void read_both(const plx::serialization::blob& bytes) {
  read_binary<T>(bytes);
  read_json<T>(std::string(bytes.begin(), bytes.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const plx::serialization::blob bytes(data + 1, data + size);
  switch (data[0] % 6) {
    case 0: read_both<rpc::SetPropertyBlobRequest>(bytes); break;
    case 1: read_both<rpc::SetPropertyBlobAnswer>(bytes); break;
    case 2: read_both<rpc::GetPropertyBlobRequest>(bytes); break;
    case 3: read_both<rpc::GetPropertyBlobAnswer>(bytes); break;
    case 4: read_both<rpc::EnumeratePropertiesRequest>(bytes); break;
    default: read_both<rpc::EnumeratePropertiesAnswer>(bytes); break;
  }
  return 0;
}
