#include "products/signed_footer/signed_footer.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "base/crypto/sha256.h"
#include "base/signature/signature_verification.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/memory/file_mapping.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/processes/structured_exceptions.h"
#include "products/signed_footer/key_sets.h"

namespace plx::lumic {

namespace {

constexpr std::size_t kMagicSize = 8;
constexpr std::size_t kBinaryFooterSize = 64 + kMagicSize;
constexpr std::size_t kTextFooterSize = kMagicSize + 128 + kMagicSize;

std::uint16_t read16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t read32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

bool ends_with(const std::uint8_t* bytes, std::size_t size, std::string_view tail) {
  return size >= tail.size() && std::memcmp(bytes + size - tail.size(), tail.data(), tail.size()) == 0;
}

bool magic_at(const std::uint8_t* bytes, std::size_t at, std::string_view magic) {
  return std::memcmp(bytes + at, magic.data(), kMagicSize) == 0;
}

int hex_char_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw std::invalid_argument("invalid hex_char_value<char>");
}

// The digest is taken inside a fault guard: plain data only, so that an in-page error can leave at any point.
struct digest_job {
  const std::uint8_t* bytes;
  std::size_t size;
  pe_signed_layout layout;
  bool digest_v3;
  signed_digest* out;
};

void digest_body(void* context) {
  auto& job = *static_cast<digest_job*>(context);
  *job.out = compute_signed_digest(job.bytes, job.size, job.layout, job.digest_v3);
}

}  // namespace

pe_signed_layout get_pe_signed_layout(const std::uint8_t* bytes, std::size_t& size) {
  if (size < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return {};
  const auto header_offset = static_cast<std::int32_t>(read32(bytes + 0x3C));
  if (header_offset < 0) return {};
  const std::size_t pe = std::size_t(header_offset);
  if (pe > size || size - pe < 24 || std::memcmp(bytes + pe, "PE\0\0", 4) != 0) return {};
  const std::uint16_t machine = read16(bytes + pe + 4);
  const std::size_t optional_available = size - pe - 24;
  std::size_t security_entry = 0;
  if (machine == 0x014C && optional_available >= 224 && read16(bytes + pe + 24) == 0x010B) {
    security_entry = pe + 152;
  } else if ((machine == 0x8664 || machine == 0xAA64) && optional_available >= 240 &&
             read16(bytes + pe + 24) == 0x020B) {
    security_entry = pe + 168;
  } else {
    return {};
  }
  const pe_signed_layout layout{std::uint32_t(pe + 88), std::uint32_t(security_entry)};
  const std::uint32_t table_offset = read32(bytes + security_entry);
  const std::uint32_t table_size = read32(bytes + security_entry + 4);
  const std::uint64_t table_end = std::uint64_t(table_offset) + table_size;
  if (table_end > size || table_end > 0xFFFFFFFFu) return layout;
  std::size_t end = (table_offset == 0 && table_size == 0) ? size : table_offset;
  for (int dropped = 0; dropped < 8 && end > 0 && bytes[end - 1] == 0; ++dropped) --end;
  size = end;
  return layout;
}

std::optional<footer_signature> read_signature_footer(const std::uint8_t* bytes, std::size_t& size, bool& digest_v3) {
  if (ends_with(bytes, size, " -->\r\n")) {
    size -= 6;
  } else if (ends_with(bytes, size, " -->\n")) {
    size -= 5;
  } else if (ends_with(bytes, size, " -->")) {
    size -= 4;
  }
  if (size < kMagicSize) return std::nullopt;
  const std::size_t magic = size - kMagicSize;
  footer_signature signature{};
  if (magic_at(bytes, magic, "PLXSig2B") || magic_at(bytes, magic, "PLXSig3B")) {
    if (size < kBinaryFooterSize) return std::nullopt;
    digest_v3 = bytes[magic + 6] == '3';
    std::memcpy(signature.data(), bytes + size - kBinaryFooterSize, signature.size());
    size -= kBinaryFooterSize;
    return signature;
  }
  if (magic_at(bytes, magic, "PLXSig2A") || magic_at(bytes, magic, "PLXSig3A")) {
    if (size < kTextFooterSize || std::memcmp(bytes + size - kTextFooterSize, bytes + magic, kMagicSize) != 0) {
      return std::nullopt;
    }
    digest_v3 = bytes[magic + 6] == '3';
    const auto decoded = hex_decode(reinterpret_cast<const char*>(bytes + size - kTextFooterSize + kMagicSize), 128, 0);
    std::memcpy(signature.data(), decoded.data(), signature.size());
    size -= kTextFooterSize;
    return signature;
  }
  return std::nullopt;
}

signed_digest compute_signed_digest(const std::uint8_t* bytes, std::size_t size, const pe_signed_layout& layout,
                                    bool digest_v3) {
  signed_digest digest{};
  root::sha256_context context;
  root::sha256_init(&context);
  const std::size_t cs = layout.checksum_offset;
  if (cs == 0 || cs + 4 > size) {
    root::sha256_update(&context, bytes, size);
  } else if (!digest_v3) {
    static constexpr std::uint8_t zeros[4] = {};
    root::sha256_update(&context, bytes, cs);
    root::sha256_update(&context, zeros, sizeof zeros);
    root::sha256_update(&context, bytes + cs + 4, size - cs - 4);
  } else {
    // A span that ends inside the security entry keeps the bytes it has up to there.
    const std::size_t sd = std::max<std::size_t>(std::min<std::size_t>(layout.security_entry_offset, size), cs + 4);
    const std::size_t after = std::min<std::size_t>(sd + 8, size);
    root::sha256_update(&context, bytes, cs);
    root::sha256_update(&context, bytes + cs + 4, sd - cs - 4);
    root::sha256_update(&context, bytes + after, size - after);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = std::uint8_t(std::uint64_t(size) >> (8 * i));
    root::sha256_update(&context, length, sizeof length);
  }
  root::sha256_final(&context);
  root::sha256_digest(&context, digest.data());
  root::sha256_finish(&context);
  return digest;
}

bool verify_digest(const signed_digest& digest, const footer_signature& signature, int key_set_number) {
  const key_set keys = get_key_set(key_set_number);
  for (int key : keys.dsa_keys) {
    if (root::verify_with_key(digest.data(), digest.size(), signature.data(), signature.size(), key)) return true;
  }
  for (int key : keys.ec_keys) {
    if (root::verify_with_key(digest.data(), digest.size(), signature.data(), signature.size(), key)) return true;
  }
  return false;
}

bool verify_signed_buffer(int key_set_number, const std::uint8_t* bytes, std::size_t size) {
  const pe_signed_layout layout = get_pe_signed_layout(bytes, size);
  bool digest_v3 = false;
  const auto signature = read_signature_footer(bytes, size, digest_v3);
  if (!signature) return false;
  return verify_digest(compute_signed_digest(bytes, size, layout, digest_v3), *signature, key_set_number);
}

bool verify_signed_handle(HANDLE file, int key_set_number) {
  LARGE_INTEGER file_size{};
  if (!GetFileSizeEx(file, &file_size)) throw exceptions::error(int(GetLastError()), "Unable to get file size!");
  if (file_size.QuadPart == 0) return false;
  if (std::uint64_t(file_size.QuadPart) > 0xFFFFFFFFu) {
    throw std::range_error("a file of 4 GiB or more cannot be mapped");
  }
  const std::size_t size = std::size_t(file_size.QuadPart);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) throw exceptions::error(int(GetLastError()), "Unable to create mapping view!");
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (!view) {
    const DWORD code = GetLastError();
    CloseHandle(mapping);
    throw exceptions::error(int(code), "Unable to create mapping view!");
  }
  const auto* bytes = static_cast<const std::uint8_t*>(view);
  bool answer = false;
  try {
    std::size_t span = size;
    const pe_signed_layout layout = get_pe_signed_layout(bytes, span);
    bool digest_v3 = false;
    const auto signature = read_signature_footer(bytes, span, digest_v3);
    if (signature) {
      signed_digest digest{};
      digest_job job{bytes, span, layout, digest_v3, &digest};
      const DWORD fault = platform::guard_faults(digest_body, &job);
      if (fault != 0) throw exceptions::error(int(fault), "Exception during accessing memory mapping view");
      answer = verify_digest(digest, *signature, key_set_number);
    }
  } catch (...) {
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    throw;
  }
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return answer;
}

bool verify_signed_file(const std::wstring& path, int key_set_number) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw exceptions::error(exceptions::error_formatted, int(GetLastError()), L"Unable to open file '{}' for reading!",
                            path);
  }
  try {
    const bool answer = verify_signed_handle(file, key_set_number);
    CloseHandle(file);
    return answer;
  } catch (...) {
    CloseHandle(file);
    throw;
  }
}

std::vector<std::uint8_t> hex_decode(const char* text, std::size_t length, std::size_t separator_length) {
  const std::size_t stride = separator_length + 2;
  if (length == 0 || (length + separator_length) % stride != 0) return {};
  std::vector<std::uint8_t> bytes((length + separator_length) / stride);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char* pair = text + i * stride;
    bytes[i] = std::uint8_t(hex_char_value(pair[0]) << 4 | hex_char_value(pair[1]));
  }
  return bytes;
}

}  // namespace plx::lumic
