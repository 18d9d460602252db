/*
 * Decodes, encodes and merges pools in which a string is stored as a code for the beginning it
 * shares with earlier text, followed by its remaining text bytes. NamePoolReader rebuilds the
 * strings in order, noting which prefix ended at each recent pool position; NamePoolWriter keeps
 * the matching table of where the characters of its last string were written. MergeNamePools feeds
 * one writer from two readers. Codes count back through the pool's bytes, so the output may grow
 * only through the writer.
 */
#include "packages/diff/name_pool.h"

#include <cstring>

#include "packages/formats/chunk_stream.h"

namespace plx::mervik {

namespace {

bool IsText(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7F; }
// This range is disjoint from the text bytes, so the byte after a code's first tells whether the
// code has two bytes.
bool IsSecondCodeByte(std::uint8_t byte) { return byte >= 0x10 && byte <= 0x1F; }

}  // namespace

// Compares as unsigned bytes, and a string sorts before its own extensions: "ab" is before "abc".
int ComparePoolStrings(const std::string& a, const std::string& b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  const int bytes = std::memcmp(a.data(), b.data(), common);
  if (bytes != 0) return bytes < 0 ? -1 : 1;
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

NamePoolReader::NamePoolReader(std::span<const std::uint8_t> pool) : pool_(pool), strings_(kWindow) {
  // A pool must start with a code; one that starts with text is read as having no strings.
  if (!pool_.empty() && IsText(pool_[0])) ended_ = true;
}

// Notes that the current entry's first `length` characters are complete at this pool position, so
// a later code can point here.
void NamePoolReader::Mark(std::size_t position, std::uint8_t length) {
  positions_[position % kWindow] = {entry_, length};
}

std::string NamePoolReader::RebuiltUpTo(std::int64_t position, std::int64_t from) const {
  // Codes reach at most 2049 bytes back, always to an entry before the one being read.
  if (position < 0 || position >= from || from - position > 2049) throw namepool_damaged("name pool: bad back reference");
  const Position& at = positions_[std::size_t(position) % kWindow];
  return strings_[at.entry % kWindow].substr(0, at.length);
}

bool NamePoolReader::Next(std::string* text) {
  if (ended_ || at_ >= pool_.size()) {
    ended_ = true;
    return false;
  }
  const std::uint8_t first = pool_[at_];
  std::string string;
  std::size_t text_at = at_ + 1;
  if (at_ + 1 < pool_.size() && IsSecondCodeByte(pool_[at_ + 1])) {
    if (first < 0x80) throw namepool_damaged("name pool: bad two-byte code");
    const std::uint8_t high = pool_[at_ + 1];
    const std::int64_t entry_at = std::int64_t(at_ + 1);
    // Counts from the second code byte: 0xD4 0x1D is 13 * 128 + 84 - 2049 = -301, which is 300
    // before the first byte.
    string = RebuiltUpTo(entry_at + (high & 0x0F) * 128 + (first & 0x7F) - 2049, entry_at);
    Mark(at_, std::uint8_t(string.size()));
    Mark(at_ + 1, std::uint8_t(string.size()));
    text_at = at_ + 2;
  } else if (first == 0x00) {
    Mark(at_, 0);
  } else if (first <= 0x0F) {
    if (entry_ == 0 || strings_[(entry_ - 1) % kWindow].empty()) throw namepool_damaged("name pool: no previous string");
    // Codes 1 to 15 reuse the whole previous string with its last character raised: "foo1" and
    // code 2 give "foo3".
    string = strings_[(entry_ - 1) % kWindow];
    string.back() = char(std::uint8_t(string.back()) + first);
    if (!IsText(std::uint8_t(string.back()))) throw namepool_damaged("name pool: increase past the text bytes");
    Mark(at_, std::uint8_t(string.size()));
  } else if (first >= 0x80) {
    // One byte reaches 1 to 128 back: 0xFB is 5 back.
    string = RebuiltUpTo(std::int64_t(at_) - (256 - first), std::int64_t(at_));
    Mark(at_, std::uint8_t(string.size()));
  } else {
    throw namepool_damaged("name pool: bad code");
  }
  for (at_ = text_at; at_ < pool_.size() && IsText(pool_[at_]); ++at_) {
    if (string.size() == kMaxPoolString) throw namepool_damaged("name pool: string too long");
    string.push_back(char(pool_[at_]));
    Mark(at_, std::uint8_t(string.size()));
  }
  // A code that yields no characters ends the pool, whatever bytes follow.
  if (string.empty()) {
    ended_ = true;
    return false;
  }
  strings_[entry_ % kWindow] = string;
  ++entry_;
  *text = std::move(string);
  return true;
}

void NamePoolWriter::Append(const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const auto y = std::int64_t(out_.size());
    table_[i] = {y, y};
    out_.push_back(std::uint8_t(text[i]));
  }
}

// Picks the code from the prefix shared with the previous string: a step of its last character, a
// back reference of one or two bytes, or 0x00 and the whole text.
void NamePoolWriter::Write(const std::string& text) {
  if (text.empty() || text.size() > kMaxPoolString) throw namepool_damaged("name pool: string cannot be written");
  const auto x = std::int64_t(out_.size());
  const std::string& p = previous_;
  std::size_t k = 0;
  while (k < p.size() && k < text.size() && p[k] == text[k]) ++k;
  // The previous string's last character, increased by less than 16, gives this one's character k.
  const bool step_code = k < text.size() && p.size() == k + 1 && std::uint8_t(text[k] - p[k]) < 16;
  if (step_code) {
    out_.push_back(std::uint8_t(text[k] - p[k]));
    // The code byte itself stands for character k, so later references to that character point at
    // it.
    table_[k] = {x, x};
    Append(text, k + 1);
  } else if (k > 0 && x - table_[k - 1].far <= 2048) {
    Near& reference = table_[k - 1];
    if (x - reference.near <= 128) {
      out_.push_back(std::uint8_t(reference.near - x));
    } else {
      const std::int64_t back = reference.far - x;
      out_.push_back(std::uint8_t((back & 0x7F) | 0x80));
      out_.push_back(std::uint8_t(((back >> 7) & 0x0F) | 0x10));
      // The second code byte now stands for the same prefix, which lets following strings reach it
      // with a one-byte code.
      reference.near = x + 1;
    }
    Append(text, k);
  } else {
    out_.push_back(0x00);
    Append(text, 0);
  }
  previous_ = text;
}

// `replaced` lists u32 indexes of old strings to drop. They must ascend without repeats, since
// only the next one is compared with the current index i.
std::vector<std::uint8_t> MergeNamePools(std::span<const std::uint8_t> old_pool, std::span<const std::uint8_t> diff_pool,
                                         std::span<const std::uint8_t> replaced, std::size_t capacity) {
  std::vector<std::uint8_t> out;
  out.reserve(capacity + 512);
  NamePoolWriter writer(out);
  NamePoolReader old_reader(old_pool);
  NamePoolReader diff_reader(diff_pool);
  std::string old_string;
  std::string diff_string;
  bool has_old = old_reader.Next(&old_string);
  bool has_diff = diff_reader.Next(&diff_string);
  const std::size_t replaced_count = replaced.size() / 4;
  std::size_t next_replaced = 0;
  std::uint32_t i = 0;
  auto write = [&](const std::string& text) {
    writer.Write(text);
    // Tested after the write, so the output may briefly pass the capacity; the reserve leaves 512
    // bytes for that.
    if (out.size() > capacity) throw namepool_damaged("name pool: merge output past its capacity");
  };
  auto write_diff = [&] {
    write(diff_string);
    has_diff = diff_reader.Next(&diff_string);
  };
  auto drop_old = [&] {
    has_old = old_reader.Next(&old_string);
    ++i;
    ++next_replaced;
  };
  while (has_old || has_diff) {
    if (next_replaced < replaced_count && ReadLe32(replaced.data() + 4 * next_replaced) == i) {
      if (!has_old) {
        write_diff();
      } else if (!has_diff) {
        drop_old();
      } else if (ComparePoolStrings(old_string, diff_string) >= 0) {
        // The added string is not greater, so it goes out before the old one is dropped, which
        // keeps the output sorted.
        write_diff();
        drop_old();
      } else {
        drop_old();
      }
      continue;
    }
    // On a tie the old string is written first and the added one later, so both stay.
    if (has_old && (!has_diff || ComparePoolStrings(diff_string, old_string) >= 0)) {
      write(old_string);
      has_old = old_reader.Next(&old_string);
      ++i;
    } else {
      write_diff();
    }
  }
  return out;
}

}  // namespace plx::mervik
