#include "base/signing/block_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/signing/hex_text.h"
#include "base/signing/signature_kinds.h"

namespace plx::root {
namespace {

constexpr std::int64_t k_text_budget = 120;
constexpr int k_md5_positions = 100;
constexpr std::uint64_t k_pe_header_offset_field = 60;
constexpr std::uint32_t k_max_padding = 7;

bool equals(const std::uint8_t* bytes, std::string_view text) {
  return std::memcmp(bytes, text.data(), text.size()) == 0;
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The block of `kind` whose trailing magic starts at `trailer`: the leading magic and the hexadecimal text
// before it.
bool read_text_block(block_source& source, std::int64_t trailer, int kind, found_block& found) {
  const std::uint32_t block = text_block_size_of(kind);
  const std::int64_t start = trailer - std::int64_t(block - k_magic_size);
  if (start < 0) return false;
  std::uint8_t bytes[2 * k_magic_size + 2 * k_max_signature_size];
  if (!source.read_at(std::uint64_t(start), bytes, block)) return false;
  if (!equals(bytes, magic_of(kind))) return false;
  found.signature.fill(0);
  if (!decode_hex(bytes + k_magic_size, signature_size_of(kind), found.signature.data())) return false;
  found.kind = kind;
  found.offset = std::uint64_t(start);
  return true;
}

// Whether the 80 bytes before `position` are hexadecimal digits (the text of a kind-0 block).
bool hex_text_before(block_source& source, std::int64_t position) {
  const std::uint32_t length = 2 * signature_size_of(kind_text_dsa1024);
  if (position < std::int64_t(length)) return false;
  std::uint8_t text[80];
  if (!source.read_at(std::uint64_t(position) - length, text, length)) return false;
  return is_hex_text(text, length);
}

// Serves the text search's backward 8-byte reads from a window of the tail that grows as the scan goes on,
// so that a long run of " -->" costs one read per window instead of one per step. A window that cannot be
// read whole (an unreadable part of the file) gives way to reading each step on its own.
class tail_reader {
 public:
  explicit tail_reader(block_source& source) : source_(source) {}

  bool read8(std::int64_t at, std::uint8_t* out) {
    const std::uint64_t position = std::uint64_t(at);
    if (position >= start_ && position + k_magic_size <= start_ + window_.size()) {
      std::memcpy(out, window_.data() + (position - start_), k_magic_size);
      return true;
    }
    if (windowed_) {
      const std::uint64_t end = position + k_magic_size;
      const std::uint64_t length = std::min<std::uint64_t>(next_length_, end);
      window_.resize(length);
      if (source_.read_at(end - length, window_.data(), std::uint32_t(length))) {
        start_ = end - length;
        next_length_ = std::min<std::uint64_t>(next_length_ * 2, k_largest_window);
        std::memcpy(out, window_.data() + (position - start_), k_magic_size);
        return true;
      }
      windowed_ = false;
      window_.clear();
    }
    return source_.read_at(position, out, k_magic_size);
  }

 private:
  static constexpr std::uint64_t k_first_window = 256;
  static constexpr std::uint64_t k_largest_window = 64 << 10;
  block_source& source_;
  std::vector<std::uint8_t> window_;
  std::uint64_t start_ = 0;
  std::uint64_t next_length_ = k_first_window;
  bool windowed_ = true;
};

struct footer_candidate {
  int kind;
  std::string_view magic;
  std::uint32_t magic_back;  // the magic starts this far before the end
};

// Newest kind first; the chained tails put a kind-7 footer before a kind-5 and a kind-1 footer, and a
// kind-5 footer before a kind-1 footer.
constexpr footer_candidate k_footer_candidates[] = {
    {kind_footer_p256, k_magic_footer_p256, 8},
    {kind_footer_p256, k_magic_footer_p256, 128},
    {kind_footer_dsa2048, k_magic_footer_dsa2048, 8},
    {kind_footer_dsa2048, k_magic_footer_dsa2048, 56},
    {kind_footer_dsa1024, k_magic_footer_dsa1024, 8},
};

}  // namespace

bool memory_block_source::read_at(std::uint64_t offset, void* buffer, std::uint32_t length) {
  if (offset > size_ || length > size_ - offset) return false;
  std::memcpy(buffer, data_ + offset, length);
  return true;
}

std::uint64_t pe_certificate_end(block_source& source) {
  const std::uint64_t end = source.size();
  std::uint8_t mz[2];
  if (!source.read_at(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z') return end;
  std::uint8_t field[4];
  if (!source.read_at(k_pe_header_offset_field, field, 4)) return end;
  const std::uint64_t pe = le32(field);
  std::uint8_t signature[4];
  if (!source.read_at(pe, signature, 4) || std::memcmp(signature, "PE\0\0", 4) != 0) return end;
  std::uint8_t file_header[20];
  if (!source.read_at(pe + 4, file_header, sizeof file_header)) {
    source.mark_read_fault();
    return end;
  }
  const std::uint32_t machine = std::uint32_t(file_header[0]) | std::uint32_t(file_header[1]) << 8;
  const bool wide_header = machine == 0x8664 || machine == 0x0200 || machine == 0x0284 || machine == 0xAA64;
  if (!source.read_at(pe + (wide_header ? 168 : 152), field, 4)) return end;
  std::uint64_t table = le32(field);
  if (table == 0) return end;
  if (table > k_max_padding) {
    std::uint8_t padding[k_max_padding];
    if (!source.read_at(table - k_max_padding, padding, k_max_padding)) return end;
    for (std::uint32_t i = k_max_padding; i > 0 && padding[i - 1] == 0; --i) --table;
  }
  return table;
}

bool search_binary_footer(block_source& source, found_block& found) {
  const std::uint64_t end = source.size();
  const std::uint64_t second_end = pe_certificate_end(source);
  for (const auto& candidate : k_footer_candidates) {
    const std::uint32_t signature_size = signature_size_of(candidate.kind);
    const std::uint64_t ends[] = {end, second_end};
    for (int i = 0; i < (second_end != end ? 2 : 1); ++i) {
      const std::uint64_t e = ends[i];
      if (e < candidate.magic_back + signature_size) continue;
      std::uint8_t magic[k_magic_size];
      if (!source.read_at(e - candidate.magic_back, magic, k_magic_size) || !equals(magic, candidate.magic)) continue;
      const std::uint64_t offset = e - candidate.magic_back - signature_size;
      found.signature.fill(0);
      if (!source.read_at(offset, found.signature.data(), signature_size)) {
        source.mark_read_fault();
        return false;
      }
      found.kind = candidate.kind;
      found.offset = offset;
      return true;
    }
  }
  return false;
}

bool search_text_block(block_source& source, bool paired_form, bool single_allowed, found_block& found) {
  const std::uint64_t size = source.size();
  if (size < text_block_size_of(kind_text_dsa1024)) return false;
  std::int64_t n = std::int64_t(size) - k_magic_size;
  std::int64_t budget = k_text_budget;
  int markers = 0;
  std::int64_t first_trailer = -1;
  std::int64_t preferred = -1;
  bool paired = false;
  tail_reader tail(source);
  while (budget > 0 && n > 0) {
    std::uint8_t bytes[k_magic_size];
    if (!tail.read8(n, bytes)) break;
    if (std::memcmp(bytes + 4, " -->", 4) == 0) {
      n -= 4;
      continue;
    }
    if (equals(bytes, k_magic_text_dsa2048) || equals(bytes, k_magic_text_p256)) {
      if (!read_text_block(source, n, bytes[6] == '2' ? kind_text_dsa2048 : kind_text_p256, found)) return false;
      found.paired = true;
      return true;
    }
    if (equals(bytes, k_magic_text_dsa1024)) {
      if (!paired_form) {
        if (!read_text_block(source, n, kind_text_dsa1024, found)) return false;
        found.paired = false;
        return true;
      }
      ++markers;
      if (markers == 1 || markers == 3) {
        if (markers == 1) {
          first_trailer = n;
        } else {
          preferred = n;
          paired = true;
        }
        n -= hex_text_before(source, n) ? 88 : 9;
      } else if (markers == 2 || markers == 4) {
        n -= 8;
      } else {
        paired = true;
        break;
      }
      continue;
    }
    if (bytes[k_magic_size - 1] > 0x20) break;
    --n;
    --budget;
  }
  if (!paired_form) return false;
  const std::int64_t trailer = preferred >= 0 ? preferred : first_trailer;
  if (trailer < 0) return false;
  if (markers < 3 && !single_allowed) return false;
  if (!read_text_block(source, trailer, kind_text_dsa1024, found)) return false;
  found.paired = paired;
  return true;
}

bool search_md5_block(block_source& source, found_block& found) {
  const std::uint64_t size = source.size();
  if (size < k_magic_size) return false;
  std::int64_t n = std::int64_t(size) - k_magic_size;
  for (int i = 0; i < k_md5_positions && n >= 0; ++i, --n) {
    std::uint8_t bytes[k_magic_size];
    if (source.read_at(std::uint64_t(n), bytes, k_magic_size) && equals(bytes, k_magic_text_md5)) {
      if (!read_text_block(source, n, kind_text_md5, found)) return false;
      found.paired = false;
      return true;
    }
  }
  return false;
}

bool locate_in_tail(block_source& source, std::uint32_t flags, found_block& found) {
  const std::uint32_t mode = flags & verify_flags::mode_mask;
  if (mode != 3) {
    const std::uint32_t text_mode = text_mode_of(flags);
    bool located;
    if (text_mode != 0) {
      const bool paired_form = text_mode == verify_flags::text_sha256 || text_mode == verify_flags::text_paired;
      located = search_text_block(source, paired_form, text_mode == verify_flags::text_paired, found);
    } else {
      located = search_binary_footer(source, found) || search_text_block(source, false, true, found);
    }
    if (located) return true;
    if (mode == 2 || mode == 4) return false;
  }
  return search_md5_block(source, found);
}

}  // namespace plx::root
