// The runtime's encoding of arguments and results, and the exception guard of the stubs.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/rpc/rpc.h"
#include "platform/processes/structured_exceptions.h"
#include "platform/base/wide.h"

namespace plx::platform {

namespace {

// What the guard's translator throws through RaiseException.
struct raised_code {
  unsigned long code;
};

void throw_code(unsigned int code, EXCEPTION_POINTERS*) { throw raised_code{code}; }

struct translator_scope {
  translator_scope() : previous(_set_se_translator(&throw_code)) {}
  ~translator_scope() { _set_se_translator(previous); }
  _se_translator_function previous;
};

}  // namespace

unsigned long rpc_try_except(const std::function<void()>& body) {
  const translator_scope scope;
  try {
    body();
  } catch (const raised_code& raised) {
    return raised.code;
  }
  return 0;
}

namespace rpc {

bool context_wire::null() const {
  for (std::uint8_t b : bytes) {
    if (b) return false;
  }
  return true;
}

void wire_writer::room(std::size_t more) {
  const std::size_t needed = bytes_.size() + more;
  if (needed <= bytes_.capacity()) return;
  // The first reserve holds a usual call's arguments at once instead of growing a byte at a time.
  bytes_.reserve(std::max({needed, 2 * bytes_.capacity(), std::size_t{256}}));
}

void wire_writer::put_u8(std::uint8_t value) {
  room(1);
  bytes_.push_back(value);
}

void wire_writer::put_u32(std::uint32_t value) {
  room(4);
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void wire_writer::put_string(const char* text) {
  put_u8(text ? 1 : 0);
  if (!text) return;
  const std::size_t size = std::strlen(text);
  put_u32(static_cast<std::uint32_t>(size));
  room(size);
  bytes_.insert(bytes_.end(), text, text + size);
}

void wire_writer::put_wstring(const wchar_t* text) {
  put_u8(text ? 1 : 0);
  if (!text) return;
  const std::vector<std::uint8_t> image = to_utf16le(text);
  put_u32(static_cast<std::uint32_t>(image.size() / 2));
  room(image.size());
  bytes_.insert(bytes_.end(), image.begin(), image.end());
}

void wire_writer::put_bytes(const void* data, std::uint32_t count) {
  put_u8(data ? 1 : 0);
  if (!data) return;
  put_u32(count);
  const auto* p = static_cast<const std::uint8_t*>(data);
  room(count);
  bytes_.insert(bytes_.end(), p, p + count);
}

void wire_writer::put_context(const context_wire& handle) {
  room(sizeof(handle.bytes));
  bytes_.insert(bytes_.end(), handle.bytes, handle.bytes + sizeof(handle.bytes));
}

const std::uint8_t* wire_reader::take(std::size_t count) {
  if (count > size_ - at_) RpcRaiseException(RPC_X_BAD_STUB_DATA);
  const std::uint8_t* p = data_ + at_;
  at_ += count;
  return p;
}

std::uint8_t wire_reader::get_u8() { return *take(1); }

std::uint32_t wire_reader::get_u32() {
  const std::uint8_t* p = take(4);
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

char* wire_reader::get_string() {
  const std::uint8_t present = get_u8();
  if (present > 1) RpcRaiseException(RPC_X_BAD_STUB_DATA);
  if (!present) return nullptr;
  const std::uint32_t size = get_u32();
  const std::uint8_t* p = take(size);
  if (std::memchr(p, 0, size)) RpcRaiseException(RPC_X_BAD_STUB_DATA);
  auto* out = static_cast<char*>(std::malloc(size + 1));
  if (!out) RpcRaiseException(RPC_S_OUT_OF_MEMORY);
  std::memcpy(out, p, size);
  out[size] = '\0';
  return out;
}

wchar_t* wire_reader::get_wstring() {
  const std::uint8_t present = get_u8();
  if (present > 1) RpcRaiseException(RPC_X_BAD_STUB_DATA);
  if (!present) return nullptr;
  const std::uint32_t units = get_u32();
  if (units > (size_ - at_) / 2) RpcRaiseException(RPC_X_BAD_STUB_DATA);
  const std::uint8_t* p = take(static_cast<std::size_t>(units) * 2);
  const std::wstring text = from_utf16le(p, static_cast<std::size_t>(units) * 2);
  if (text.find(L'\0') != std::wstring::npos) RpcRaiseException(RPC_X_BAD_STUB_DATA);
  auto* out = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
  if (!out) RpcRaiseException(RPC_S_OUT_OF_MEMORY);
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

unsigned char* wire_reader::get_bytes(std::uint32_t& count) {
  count = 0;
  const std::uint8_t present = get_u8();
  if (present > 1) RpcRaiseException(RPC_X_BAD_STUB_DATA);
  if (!present) return nullptr;
  const std::uint32_t size = get_u32();
  const std::uint8_t* p = take(size);
  auto* out = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  if (!out) RpcRaiseException(RPC_S_OUT_OF_MEMORY);
  if (size) std::memcpy(out, p, size);
  count = size;
  return out;
}

context_wire wire_reader::get_context() {
  context_wire handle;
  std::memcpy(handle.bytes, take(sizeof(handle.bytes)), sizeof(handle.bytes));
  return handle;
}

void wire_reader::finish() const {
  if (at_ != size_) RpcRaiseException(RPC_X_BAD_STUB_DATA);
}

}  // namespace rpc
}  // namespace plx::platform

void WINAPI RpcRaiseException(RPC_STATUS status) {
  RaiseException(static_cast<DWORD>(status), EXCEPTION_NONCONTINUABLE, 0, nullptr);
  // Only reached when a vectored handler resumed, which a non-continuable exception forbids.
  std::abort();
}
