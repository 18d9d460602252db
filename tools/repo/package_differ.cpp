#include "tools/repo/package_differ.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "packages/formats/chunk_stream.h"
#include "packages/diff/diff_format.h"
#include "packages/diff/pkg_diff.h"
#include "packages/formats/package_file.h"
#include "tools/repo/diff_encoders.h"
#include "tools/repo/diff_file_writer.h"

namespace plx::repo {

namespace {

using mervik::PackageEntry;

constexpr std::uint32_t kProgramFlags = mervik::kDiffStd;

struct region {
  std::uint32_t offset;
  std::uint32_t length;
};

byte_span bytes_of(const std::vector<std::uint8_t>& bytes, region r) { return byte_span(bytes).subspan(r.offset, r.length); }

std::vector<std::uint8_t> copy_of(byte_span bytes) { return {bytes.begin(), bytes.end()}; }

diff_record stored(region to, byte_span bytes) {
  diff_record record;
  record.flags = mervik::kDiffRecordStored;
  record.new_offset = to.offset;
  record.new_length = to.length;
  record.inflated = copy_of(bytes);
  return record;
}

diff_record with_method(std::uint32_t flags, region from, region to, std::vector<std::uint8_t> data) {
  diff_record record;
  record.flags = flags;
  record.old_offset = from.offset;
  record.old_length = from.length;
  record.new_offset = to.offset;
  record.new_length = to.length;
  record.inflated = std::move(data);
  return record;
}

diff_record changed(diff_method method, std::uint32_t kinds, const std::vector<std::uint8_t>& old_package, region from,
                    const std::vector<std::uint8_t>& new_package, region to) {
  const byte_span old_bytes = bytes_of(old_package, from);
  const byte_span new_bytes = bytes_of(new_package, to);
  // bsdiff cannot read an empty old file.
  if (method == diff_method::stored || old_bytes.empty()) return stored(to, new_bytes);
  if (method == diff_method::bsdiff) return with_method(mervik::kDiffBs, from, to, run_bsdiff(old_bytes, new_bytes));
  if (method == diff_method::by_kind) {
    std::vector<std::uint8_t> lists;
    if ((kinds & mervik::kDiffDbtg) && encode_sorted_record_merge(old_bytes, new_bytes, &lists)) {
      return with_method(mervik::kDiffDbtg, from, to, std::move(lists));
    }
    if ((kinds & mervik::kDiffDbmap) && encode_name_pool_merge(old_bytes, new_bytes, &lists)) {
      return with_method(mervik::kDiffDbmap, from, to, std::move(lists));
    }
    if (kinds & (mervik::kDiffBs | mervik::kDiffPe2)) {
      return with_method(mervik::kDiffBs, from, to, run_bsdiff(old_bytes, new_bytes));
    }
  }
  return with_method(kProgramFlags, from, to, encode_copy_program(old_bytes, new_bytes));
}

// The signature trailer of a signed package: its signature and where the signed bytes end.
std::uint32_t signed_end(const std::vector<std::uint8_t>& package, std::vector<std::uint8_t>* signature) {
  if (package.size() >= 72 && std::memcmp(&package[package.size() - 8], "PLXSig2B", 8) == 0) {
    signature->assign(package.end() - 72, package.end() - 8);
  } else if (package.size() >= 48 && std::memcmp(&package[package.size() - 8], "PLXSignd", 8) == 0) {
    signature->assign(package.end() - 48, package.end() - 8);
  } else {
    throw std::runtime_error("the new package carries no 40- or 64-byte signature trailer");
  }
  return std::uint32_t(package.size() - 8 - signature->size());
}

}  // namespace

diff_method parse_diff_method(const std::string& text) {
  if (text == "kind") return diff_method::by_kind;
  if (text == "stored") return diff_method::stored;
  if (text == "program") return diff_method::program;
  if (text == "bsdiff") return diff_method::bsdiff;
  throw std::invalid_argument("unknown diff method: " + text);
}

std::vector<std::uint8_t> make_package_diff(const std::vector<std::uint8_t>& old_package,
                                            const std::vector<std::uint8_t>& new_package, diff_method method) {
  if (new_package.size() > 0xFFFFFFFFu || old_package.size() > 0xFFFFFFFFu) throw std::runtime_error("package too large");
  std::vector<PackageEntry> new_entries;
  if (mervik::ParsePackageDirectory(new_package, new_entries) != 0) throw std::runtime_error("the new package has no directory");
  std::vector<PackageEntry> old_entries;
  std::uint32_t old_directory = 0;
  if (mervik::ParsePackageDirectory(old_package, old_entries) == 0) {
    old_directory = mervik::ReadLe32(old_package.data() + 4);
  } else {
    old_entries.clear();
  }

  diff_file diff;
  diff.new_size = std::uint32_t(new_package.size());
  const std::uint32_t end = signed_end(new_package, &diff.signature);
  const std::uint32_t directory = mervik::ReadLe32(new_package.data() + 4);

  diff.records.push_back(changed(method == diff_method::bsdiff ? diff_method::program : method, 0, old_package,
                                 {0, old_directory}, new_package, {0, directory}));
  std::sort(new_entries.begin(), new_entries.end(),
            [](const PackageEntry& a, const PackageEntry& b) { return a.offset < b.offset; });
  std::uint32_t covered = directory;
  auto cover_gap = [&](std::uint32_t to) {
    const byte_span gap = bytes_of(new_package, {covered, to - covered});
    if (std::any_of(gap.begin(), gap.end(), [](std::uint8_t b) { return b != 0; })) {
      diff.records.push_back(stored({covered, to - covered}, gap));
    }
    covered = to;
  };
  for (const PackageEntry& entry : new_entries) {
    // Entries that overlap or pass the signed bytes are left to the gap records.
    if (entry.length == 0 || entry.offset < covered || std::uint64_t{entry.offset} + entry.length > end) continue;
    cover_gap(entry.offset);
    const region to{entry.offset, entry.length};
    const auto old = std::find_if(old_entries.begin(), old_entries.end(), [&](const PackageEntry& e) {
      return e.name == entry.name && std::uint64_t{e.offset} + e.length <= old_package.size();
    });
    if (old == old_entries.end()) {
      diff.records.push_back(stored(to, bytes_of(new_package, to)));
    } else if (old->length == entry.length &&
               std::equal(old_package.begin() + old->offset, old_package.begin() + old->offset + old->length,
                          new_package.begin() + entry.offset)) {
      diff_record same;
      same.unchanged = true;
      same.old_offset = old->offset;
      same.new_offset = entry.offset;
      same.unpacked_length = entry.length;
      diff.records.push_back(same);
    } else {
      diff.records.push_back(changed(method, entry.kinds, old_package, {old->offset, old->length}, new_package, to));
    }
    covered = entry.offset + entry.length;
  }
  cover_gap(end);

  std::vector<std::uint8_t> bytes = write_diff_file(diff);
  std::vector<std::uint8_t> rebuilt;
  std::vector<std::uint8_t> signature;
  const DWORD applied = mervik::RebuildFromDiff(old_package, bytes, &rebuilt, &signature);
  if (applied != 0 || rebuilt.size() != new_package.size() ||
      !std::equal(rebuilt.begin(), rebuilt.begin() + end, new_package.begin())) {
    throw std::runtime_error("the diff does not rebuild the new package (code " + std::to_string(applied) + ")");
  }
  return bytes;
}

}  // namespace plx::repo
