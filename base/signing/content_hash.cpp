#include "base/signing/content_hash.h"

#include <cstring>

#include "base/crypto/md5.h"
#include "base/crypto/sha256.h"
#include "base/signing/signature_kinds.h"
#include "platform/processes/structured_exceptions.h"

namespace plx::root {
namespace {

constexpr std::uint64_t k_pe_minimum = 248;
constexpr std::uint64_t k_checksum_at = 88;       // from the PE signature
constexpr std::uint16_t k_pe32_magic = 0x10B;

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Everything the hashing body reads and writes; plain data, so that a fault can leave the body at any point.
struct hash_job {
  const std::uint8_t* content;
  std::uint64_t length;
  int kind;
  bool text_sha256;
  md5_context md5;
  sha256_context sha256;
  content_digest* out;
};

void sha256_range(sha256_context* c, const std::uint8_t* from, std::uint64_t length) {
  constexpr std::uint64_t k_step = 1ull << 30;
  while (length > 0) {
    const std::uint64_t n = length < k_step ? length : k_step;
    sha256_update(c, from, std::size_t(n));
    from += n;
    length -= n;
  }
}

// Control bytes and bytes of 0x80 and more are not part of a text signature's content.
template <typename Update, typename Context>
void update_printable(Context* c, const std::uint8_t* content, std::uint64_t length, Update update) {
  std::uint8_t kept[4096];
  std::size_t n = 0;
  for (std::uint64_t i = 0; i < length; ++i) {
    const std::uint8_t b = content[i];
    if (b < 0x20 || b > 0x7F) continue;
    kept[n++] = b;
    if (n == sizeof kept) {
      update(c, kept, n);
      n = 0;
    }
  }
  if (n > 0) update(c, kept, n);
}

void hash_pe_aware(hash_job& job) {
  sha256_context* c = &job.sha256;
  const std::uint8_t* content = job.content;
  const std::uint64_t length = job.length;
  const bool pe = length >= k_pe_minimum && content[0] == 'M' && content[1] == 'Z' &&
                  le32(content + 60) <= length - k_pe_minimum;
  if (!pe) {
    sha256_range(c, content, length);
    return;
  }
  const std::uint64_t h = le32(content + 60);
  const std::uint64_t checksum = h + k_checksum_at;
  sha256_range(c, content, checksum);
  if (job.kind == kind_footer_dsa2048 || job.kind == kind_text_dsa2048) {
    static const std::uint8_t zero[4] = {};
    sha256_update(c, zero, 4);
    sha256_range(c, content + checksum + 4, length - checksum - 4);
    return;
  }
  const std::uint16_t magic = std::uint16_t(content[h + 24] | content[h + 25] << 8);
  const std::uint64_t entry = h + (magic == k_pe32_magic ? 152 : 168);
  sha256_range(c, content + checksum + 4, entry - checksum - 4);
  sha256_range(c, content + entry + 8, length - entry - 8);
  std::uint8_t size[8];
  for (int i = 0; i < 8; ++i) size[i] = std::uint8_t(length >> (8 * i));
  sha256_update(c, size, 8);
}

void hash_body(void* context) {
  auto& job = *static_cast<hash_job*>(context);
  content_digest& out = *job.out;
  switch (job.kind) {
    case kind_text_dsa1024:
    case kind_text_md5:
      if (job.kind == kind_text_dsa1024 && job.text_sha256) {
        sha256_init(&job.sha256);
        update_printable(&job.sha256, job.content, job.length,
                         [](sha256_context* c, const void* d, std::size_t n) { sha256_update(c, d, n); });
        break;
      }
      md5_init(&job.md5);
      update_printable(&job.md5, job.content, job.length,
                       [](md5_context* c, const void* d, std::size_t n) { md5_update(c, d, n); });
      md5_final(&job.md5, out.bytes);
      out.length = 16;
      return;
    case kind_footer_dsa1024:
      md5_init(&job.md5);
      for (std::uint64_t done = 0; done < job.length;) {
        const std::uint64_t n = job.length - done < (1ull << 30) ? job.length - done : (1ull << 30);
        md5_update(&job.md5, job.content + done, std::size_t(n));
        done += n;
      }
      md5_final(&job.md5, out.bytes);
      out.length = 16;
      return;
    default:
      sha256_init(&job.sha256);
      hash_pe_aware(job);
      break;
  }
  sha256_final(&job.sha256);
  sha256_digest(&job.sha256, out.bytes);
  sha256_finish(&job.sha256);
  out.length = 32;
}

}  // namespace

bool hash_signed_content(const std::uint8_t* content, std::uint64_t length, int kind, bool text_mode_sha256,
                         content_digest& out) {
  std::memset(&out, 0, sizeof out);
  static const std::uint8_t nothing = 0;
  hash_job job{};
  job.content = content ? content : &nothing;
  job.length = content ? length : 0;
  job.kind = kind;
  job.text_sha256 = text_mode_sha256;
  job.out = &out;
  if (platform::guard_faults(hash_body, &job) == 0) return true;
  std::memset(&out, 0, sizeof out);
  return false;
}

}  // namespace plx::root
