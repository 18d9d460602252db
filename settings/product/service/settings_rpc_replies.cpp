#include "settings/product/service/settings_rpc_replies.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

#include "settings/product/service/settings_rpc.h"

namespace plx::projects::settings_av::rpc::replies {

namespace {

struct freed {
  void operator()(void* p) const { std::free(p); }
};
using owned_text = std::unique_ptr<wchar_t, freed>;

}  // namespace

void ReadContext(platform::rpc::wire_reader& in, platform::rpc::context_wire& handle) {
  const platform::rpc::context_wire read = in.get_context();
  in.finish();
  handle = read;
}

void ReadInt32(platform::rpc::wire_reader& in, std::int32_t* value, std::int32_t* status) {
  const std::int32_t read = in.get_i32();
  const std::int32_t read_status = in.get_i32();
  in.finish();
  *value = read;
  *status = read_status;
}

void ReadInt64(platform::rpc::wire_reader& in, std::int64_t* value, std::int32_t* status) {
  const std::int64_t read = rpc::GetInt64(in);
  const std::int32_t read_status = in.get_i32();
  in.finish();
  *value = read;
  *status = read_status;
}

void ReadTextIntoBuffer(platform::rpc::wire_reader& in, wchar_t* buffer, std::int32_t count, std::int32_t* status) {
  const owned_text text(in.get_wstring());
  const std::int32_t read_status = in.get_i32();
  in.finish();
  if (!text) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  const std::size_t length = std::wcslen(text.get());
  if (count < 0 || length > static_cast<std::size_t>(count)) RpcRaiseException(RPC_X_BAD_STUB_DATA);
  std::memcpy(buffer, text.get(), (length + 1) * sizeof(wchar_t));
  *status = read_status;
}

void ReadText(platform::rpc::wire_reader& in, wchar_t** text, std::int32_t* status) {
  owned_text read(in.get_wstring());
  const std::int32_t read_status = in.get_i32();
  in.finish();
  *text = read.release();
  *status = read_status;
}

void ReadStatus(platform::rpc::wire_reader& in, std::int32_t* status) {
  const std::int32_t read = in.get_i32();
  in.finish();
  *status = read;
}

}  // namespace plx::projects::settings_av::rpc::replies
