// Finding the signature of a signed file in its tail: the binary footers (kinds 1, 5, 7, also chained and,
// for PE files, before the certificate table), the text blocks (kinds 0, 4, 6, the paired kind-0 form, blocks
// followed by " -->" and white space) and the MD5 text block (kind 2).
//
// The searches read the file only through a `block_source`, so they run over a file object as well as over a
// bare byte buffer. They trust nothing they read: every offset they compute is checked against the file before
// it is read.
//
// Thread safety: the functions keep no state; one source belongs to one thread at a time.
#pragma once

#include <array>
#include <cstdint>

namespace plx::root {

class block_source {
 public:
  virtual ~block_source() = default;
  virtual std::uint64_t size() const = 0;
  // True only when exactly `length` bytes were read at `offset`.
  virtual bool read_at(std::uint64_t offset, void* buffer, std::uint32_t length) = 0;
  // Records a read fault (Windows error 30) on the object read.
  virtual void mark_read_fault() = 0;
};

// A byte buffer as a source; a read fault is only counted.
class memory_block_source final : public block_source {
 public:
  memory_block_source(const void* data, std::uint64_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool read_at(std::uint64_t offset, void* buffer, std::uint32_t length) override;
  void mark_read_fault() override { ++read_faults_; }
  int read_faults() const { return read_faults_; }

 private:
  const std::uint8_t* data_;
  std::uint64_t size_;
  int read_faults_ = 0;
};

struct found_block {
  int kind = -1;
  // Where the signed content ends: the first byte of the footer's signature bytes or of the text block.
  std::uint64_t offset = 0;
  // The signature bytes (r then s, or the MD5 digest), zero after the kind's size.
  std::array<std::uint8_t, 64> signature{};
  // Set by the paired kind-0 form (and by the 2048-bit and P-256 text blocks).
  bool paired = false;
};

// The second end of a PE file: the offset of its certificate table, moved back over up to 7 zero bytes of
// padding; `end` (the file size) when the file is no PE file with a certificate table. A short read of the
// file header marks a read fault.
std::uint64_t pe_certificate_end(block_source& source);

// The binary footers, newest kind first, each at the end of the file and then before the certificate table.
// A footer whose signature bytes cannot be read marks a read fault and ends the search unsuccessfully.
bool search_binary_footer(block_source& source, found_block& found);

// The text blocks of kinds 0, 4 and 6, at most 120 bytes of white space and control bytes (and any number of
// " -->") from the end. In the paired form two adjacent kind-0 blocks are recognised and the earlier one is
// taken; a single kind-0 block is then found only when `single_allowed`.
bool search_text_block(block_source& source, bool paired_form, bool single_allowed, found_block& found);

// The MD5 text block within the last 107 bytes.
bool search_md5_block(block_source& source, found_block& found);

// The searches the check runs for its flag word: binary footers then text blocks, text blocks alone in the
// text modes, and the MD5 block last unless the mode is 2 or 4 (the mode-3 check looks for it alone).
bool locate_in_tail(block_source& source, std::uint32_t flags, found_block& found);

}  // namespace plx::root
