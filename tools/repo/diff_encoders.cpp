#include "tools/repo/diff_encoders.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "packages/formats/chunk_stream.h"
#include "packages/diff/name_pool.h"
#include "packages/diff/sorted_records.h"
#include "tools/repo/diff_file_writer.h"
#include "tools/sign/host_files.h"

namespace plx::repo {

namespace {

constexpr std::size_t kBlock = 16;

struct block_key {
  std::uint64_t a;
  std::uint64_t b;
  bool operator==(const block_key&) const = default;
};
struct block_hash {
  std::size_t operator()(const block_key& k) const { return std::size_t(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
};

block_key key_at(const std::uint8_t* p) {
  block_key k{};
  std::memcpy(&k.a, p, 8);
  std::memcpy(&k.b, p + 8, 8);
  return k;
}

void append_varint(std::vector<std::uint8_t>& out, std::uint64_t value) {
  do {
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value) byte |= 0x80;
    out.push_back(byte);
  } while (value);
}

std::string quoted(const std::filesystem::path& path) {
  std::string text = "'";
  text += path.string();
  text += "'";
  return text;
}

}  // namespace

std::vector<std::uint8_t> encode_copy_program(byte_span old_region, byte_span new_region) {
  std::unordered_map<block_key, std::size_t, block_hash> index;
  for (std::size_t at = 0; at + kBlock <= old_region.size(); at += kBlock) index.emplace(key_at(&old_region[at]), at);
  std::vector<std::uint8_t> program;
  std::size_t cursor = 0;
  std::size_t insert_from = 0;
  auto flush_insert = [&](std::size_t to) {
    if (to == insert_from) return;
    append_varint(program, std::uint64_t(to - insert_from) << 2);
    program.insert(program.end(), new_region.begin() + std::ptrdiff_t(insert_from), new_region.begin() + std::ptrdiff_t(to));
  };
  std::size_t i = 0;
  while (i + kBlock <= new_region.size()) {
    const auto found = index.find(key_at(&new_region[i]));
    if (found == index.end()) {
      ++i;
      continue;
    }
    // Extend the match both ways, backwards no further than the pending insert.
    std::size_t from_old = found->second;
    std::size_t from_new = i;
    while (from_new > insert_from && from_old > 0 && old_region[from_old - 1] == new_region[from_new - 1]) {
      --from_old;
      --from_new;
    }
    std::size_t length = i - from_new + kBlock;
    while (from_new + length < new_region.size() && from_old + length < old_region.size() &&
           old_region[from_old + length] == new_region[from_new + length]) {
      ++length;
    }
    flush_insert(from_new);
    const std::uint64_t v = std::uint64_t(length) << 2;
    if (from_old == cursor) {
      append_varint(program, v | 3);
    } else if (from_old > cursor) {
      append_varint(program, v | 1);
      append_varint(program, from_old - cursor);
    } else {
      append_varint(program, v | 2);
      append_varint(program, cursor - from_old);
    }
    cursor = from_old + length;
    i = insert_from = from_new + length;
  }
  flush_insert(new_region.size());
  program.push_back(0);
  return program;
}

std::vector<std::uint8_t> run_bsdiff(byte_span old_region, byte_span new_region) {
  static std::atomic<unsigned> serial{0};
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("dorad-bsdiff-" + std::to_string(std::random_device{}()) + "-" +
                                     std::to_string(serial++));
  std::filesystem::create_directories(dir);
  struct remove_dir {
    std::filesystem::path dir;
    ~remove_dir() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } cleanup{dir};
  sign::write_all((dir / "old").string(), {old_region.begin(), old_region.end()});
  sign::write_all((dir / "new").string(), {new_region.begin(), new_region.end()});
  const std::string command = "bsdiff " + quoted(dir / "old") + " " + quoted(dir / "new") + " " + quoted(dir / "patch");
  if (std::system(command.c_str()) != 0) throw std::runtime_error("bsdiff failed (is Debian's bsdiff installed?)");
  return sign::read_all((dir / "patch").string());
}

bool encode_sorted_record_merge(byte_span old_region, byte_span new_region, std::vector<std::uint8_t>* data) {
  const std::size_t size = std::size_t(mervik::CompareSortedRecords(nullptr));
  if (old_region.size() % size != 0 || new_region.size() % size != 0) return false;
  const std::size_t old_count = old_region.size() / size;
  const std::size_t new_count = new_region.size() / size;
  auto sorted = [&](byte_span records, std::size_t count) {
    for (std::size_t r = 1; r < count; ++r) {
      if (mervik::CompareSortedRecords(&records[(r - 1) * size], &records[r * size]) > 0) return false;
    }
    return true;
  };
  if (!sorted(old_region, old_count) || !sorted(new_region, new_count)) return false;
  std::vector<std::uint8_t> inserts;
  std::vector<std::uint8_t> deletes;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < old_count || j < new_count) {
    const int order = i == old_count   ? 1
                      : j == new_count ? -1
                                       : mervik::CompareSortedRecords(&old_region[i * size], &new_region[j * size]);
    if (order == 0) {
      ++i;
      ++j;
    } else if (order < 0) {
      mervik::AppendLe32(deletes, std::uint32_t(i++));
    } else {
      inserts.insert(inserts.end(), &new_region[j * size], &new_region[j * size] + size);
      ++j;
    }
  }
  data->clear();
  append_sub_record(*data, 0, 0, inserts);
  append_sub_record(*data, 1, 0, deletes);
  return true;
}

bool encode_name_pool_merge(byte_span old_region, byte_span new_region, std::vector<std::uint8_t>* data) {
  std::vector<std::string> old_strings;
  std::vector<std::string> new_strings;
  std::vector<std::uint8_t> canonical;
  try {
    std::string text;
    for (mervik::NamePoolReader reader(old_region); reader.Next(&text);) old_strings.push_back(text);
    for (mervik::NamePoolReader reader(new_region); reader.Next(&text);) new_strings.push_back(text);
    mervik::NamePoolWriter writer(canonical);
    for (const std::string& s : new_strings) writer.Write(s);
  } catch (const mervik::namepool_damaged&) {
    return false;
  }
  // The merge writes the canonical encoding of its strings in order: the new pool must be just that.
  if (old_strings.empty() || canonical.size() != new_region.size() ||
      !std::equal(canonical.begin(), canonical.end(), new_region.begin())) {
    return false;
  }
  auto sorted = [](const std::vector<std::string>& strings) {
    for (std::size_t s = 1; s < strings.size(); ++s) {
      if (mervik::ComparePoolStrings(strings[s - 1], strings[s]) > 0) return false;
    }
    return true;
  };
  if (!sorted(old_strings) || !sorted(new_strings)) return false;
  std::vector<std::uint8_t> replaced;
  std::vector<std::uint8_t> pool_diff;
  mervik::NamePoolWriter diff_writer(pool_diff);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < old_strings.size() || j < new_strings.size()) {
    const int order = i == old_strings.size()   ? 1
                      : j == new_strings.size() ? -1
                                                : mervik::ComparePoolStrings(old_strings[i], new_strings[j]);
    if (order == 0) {
      ++i;
      ++j;
    } else if (order < 0) {
      mervik::AppendLe32(replaced, std::uint32_t(i++));
    } else {
      diff_writer.Write(new_strings[j++]);
    }
  }
  data->clear();
  append_sub_record(*data, 0, 0, pool_diff);
  append_sub_record(*data, 1, 3, replaced);
  return true;
}

}  // namespace plx::repo
