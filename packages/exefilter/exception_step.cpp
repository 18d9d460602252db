// Step 2: the exception directory's function entries, the unwind data they point to (x64 and ARM forms) and,
// for x64, the compiler's exception-handling tables reached from the unwind data.
#include <algorithm>
#include <new>
#include <tuple>

#include "packages/exefilter/filter_steps.h"

namespace plx::mervik::exefilter {

namespace {

struct EhTable {
  std::uint32_t rva;
  std::uint32_t kind;  // 0 unwind map, 1 try-block map, 2 IP-to-state map, 3 handler array
  std::uint32_t count;
  bool operator==(const EhTable&) const = default;
  bool operator<(const EhTable& o) const { return std::tie(rva, kind, count) < std::tie(o.rva, o.kind, o.count); }
};

class ExceptionWalk {
 public:
  ExceptionWalk(FilterContext& context, FieldCoder& coder, std::uint32_t options)
      : image_(context.image), v_(context.values), coder_(coder), options_(options) {}

  // The function entries; returns the unwind RVAs collected under option 0x2.
  std::vector<std::uint32_t> Entries(std::uint64_t at, std::uint32_t size) {
    std::vector<std::uint32_t> unwinds;
    const bool arm = (v_.machine_class & (kClassArm | kClassArm64)) != 0;
    const std::uint32_t entry_size = arm ? 8 : 12;
    std::uint32_t begin_sum = 0, unwind_sum = 0;
    for (std::uint32_t i = 0; i < size / entry_size; ++i) {
      const std::uint64_t e = at + std::uint64_t(i) * entry_size;
      std::uint32_t unwind;
      if (arm) {
        if (options_ & kExceptionEntries) coder_.Sum32(begin_sum, image_.At(e, 4));
        unwind = image_.Le32(e + 4);
        // Packed unwind data (low bits set) is no pointer and stays.
        if ((options_ & kExceptionEntries) && (unwind & 3) == 0) unwind = coder_.Sum32(unwind_sum, image_.At(e + 4, 4));
        if ((options_ & kUnwindData) && (unwind & 3) == 0) unwinds.push_back(unwind);
      } else {
        if (options_ & kExceptionEntries) {
          std::uint32_t begin = coder_.Sum32(begin_sum, image_.At(e, 4));
          coder_.Sum32(begin, image_.At(e + 4, 4));
          unwind = coder_.Sum32(unwind_sum, image_.At(e + 8, 4));
        } else {
          unwind = image_.Le32(e + 8);
        }
        if (options_ & kUnwindData) unwinds.push_back(unwind);
      }
    }
    return unwinds;
  }

  // The unwind blocks at the sorted distinct RVAs, all but the last.
  void Blocks(const std::vector<std::uint32_t>& rvas, std::uint32_t exception_rva) {
    rvas_ = &rvas;
    lo_ = rvas.front();
    hi_ = rvas.back();
    const MappedRva mapped = RvaToOffset(v_, lo_);
    if (mapped.offset == 0 || mapped.offset < v_.headers_end) return;
    const Section& s = v_.sections[mapped.section];
    if (hi_ >= std::uint64_t(s.virtual_address) + std::min(s.virtual_size, s.raw_size) || hi_ >= exception_rva) return;
    section_ = &s;
    if (v_.machine_class & (kClassArm | kClassArm64)) {
      ArmBlocks();
    } else {
      for (std::size_t i = 0; i + 1 < rvas.size(); ++i) block_ends_.push_back(X64Block(rvas[i]));
    }
  }

  bool HasBlocks() const { return section_ != nullptr; }

  void EhTables() {
    std::sort(function_infos_.begin(), function_infos_.end());
    function_infos_.erase(std::unique(function_infos_.begin(), function_infos_.end()), function_infos_.end());
    std::vector<EhTable> tables;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < function_infos_.size(); ++i) {
      const std::uint64_t f = function_infos_[i];
      // (count field, RVA field, kind): unwind map, try-block map, IP-to-state map.
      const unsigned fields[3][3] = {{4, 8, 0}, {12, 16, 1}, {20, 24, 2}};
      for (const auto& field : fields) {
        const std::uint32_t count = image_.Le32(f + field[0]);
        if (count == 0) continue;
        tables.push_back({coder_.Sum32(sum, image_.At(f + field[1], 4)), field[2], count});
      }
    }
    std::uint32_t sums[3] = {0, 0, 0};  // kind 0; kinds 1 and 2; kind 3
    for (int pass = 0; pass < 2; ++pass) {
      std::sort(tables.begin(), tables.end());
      std::vector<EhTable> added;
      std::uint64_t previous_end = 0;
      for (std::size_t i = 0; i < tables.size(); ++i) {
        const EhTable& t = tables[i];
        const std::uint64_t end = t.rva + std::uint64_t(t.count) * (t.kind == 0 || t.kind == 2 ? 8 : 20);
        if (!Keep(t, end, previous_end)) continue;
        if (i + 1 < tables.size() && tables[i + 1].rva < end && !(tables[i + 1] == t)) continue;
        const std::uint64_t at = RvaToOffset(v_, t.rva).offset;
        if (at == 0) continue;
        previous_end = end;
        if (pass == 0 && t.kind == 0) SumColumn32(image_, coder_, at + 4, t.count, 8, sums[0]);
        if (pass == 0 && t.kind == 2) SumColumn32(image_, coder_, at, t.count, 8, sums[1]);
        if (pass == 0 && t.kind == 1) {
          for (std::uint32_t j = 0; j < t.count; ++j) {
            const std::uint64_t e = at + 20ull * j;
            const std::uint32_t handlers = coder_.Sum32(sums[1], image_.At(e + 16, 4));
            const std::uint32_t catches = image_.Le32(e + 12);
            if (catches < 4096 && handlers > lo_ && std::int64_t(handlers) <= std::int64_t(hi_) - 20) {
              added.push_back({handlers, 3, catches});
            }
          }
        }
        if (pass == 1 && t.kind == 3) SumColumn32(image_, coder_, at + 12, t.count, 20, sums[2]);
      }
      tables.insert(tables.end(), added.begin(), added.end());
    }
  }

 private:
  std::uint64_t OffsetOf(std::uint32_t rva) const { return rva - section_->virtual_address + std::uint64_t(section_->raw_offset); }

  // Decodes one x64 unwind block; returns the RVA of its end.
  std::uint32_t X64Block(std::uint32_t rva) {
    const std::uint64_t p = OffsetOf(rva);
    const std::uint8_t version = image_.Byte(p);
    const std::uint32_t codes = ((image_.Byte(p + 2) + 1u) & ~1u) * 2;
    const std::uint64_t field = p + 4 + codes;
    std::uint32_t size = 4 + codes;
    if (version & 0x20) {
      std::uint32_t begin = coder_.Sum32(chain_begin_, image_.At(field, 4));
      coder_.Sum32(begin, image_.At(field + 4, 4));
      coder_.Sum32(chain_unwind_, image_.At(field + 8, 4));
      size += 12;
    } else if (version & 0x18) {
      const int kind = coder_.HandlerKind(image_.At(p, 1), image_.At(field, 4));
      coder_.Sum32(handler_sums_[kind], image_.At(field, 4));
      size += 4;
      if (kind == 1) {
        const std::uint32_t info = coder_.Sum32(function_info_sum_, image_.At(field + 4, 4));
        size += 4;
        const std::uint32_t at = RvaToOffset(v_, info).offset;
        if ((options_ & kEhTables) && at >= v_.headers_end) function_infos_.push_back(at);
      } else if (kind >= 2) {
        std::uint8_t* count_word = image_.At(field + 4, 4);
        const std::uint32_t listed = Load32(count_word) & 0xFFFFFF;
        const std::uint32_t flags = coder_.ScopeFlags(count_word, image_.At(field + 8, 16ull * std::min(listed, 4u)));
        const std::uint32_t count = Load32(count_word) & 0xFFFFFF;
        for (std::uint32_t j = 0; j < count; ++j) {
          const std::uint64_t r = field + 8 + 16ull * j;
          std::uint32_t begin = coder_.Sum32(scope_begin_, image_.At(r, 4));
          std::uint32_t end = coder_.Sum32(begin, image_.At(r + 4, 4));
          if (j >= 4) continue;
          const std::uint32_t f = flags >> (2 * j);
          if (!(f & 1)) coder_.Sum32(scope_handler_, image_.At(r + 8, 4));
          if (!(f & 2)) coder_.Sum32(end, image_.At(r + 12, 4));
        }
        size += 4 + 16 * count;
      }
    }
    return rva + size;
  }

  void ArmBlocks() {
    const std::vector<std::uint32_t>& rvas = *rvas_;
    const bool arm64 = v_.machine_class == kClassArm64;
    for (std::size_t i = 0; i + 1 < rvas.size(); ++i) {
      const std::uint32_t gap = rvas[i + 1] - rvas[i];
      if (gap < 4 || rvas[i] % 4 != 0 || gap % 4 != 0) return;
      const std::uint64_t p = OffsetOf(rvas[i]);
      const std::uint32_t header = image_.Le32(p);
      if (!(header & (1u << 20)) || ((header >> 18) & 3) != 0) continue;
      std::uint32_t epilogs = arm64 ? (header >> 22) & 0x1F : (header >> 23) & 0x1F;
      std::uint32_t code_words = arm64 ? (header >> 27) & 0x1F : (header >> 28) & 0xF;
      std::uint32_t header_words = 1;
      if (epilogs == 0 && code_words == 0) {
        const std::uint32_t second = image_.Le32(p + 4);
        epilogs = second & 0xFFFF;
        code_words = (second >> 16) & 0xFF;
        header_words = 2;
      }
      const std::uint64_t handler = 4ull * (((header & (1u << 21)) ? 0 : epilogs) + header_words + code_words);
      if (handler + 4 <= gap) coder_.Sum32(arm_handler_sum_, image_.At(p + handler, 4));
    }
  }

  bool Keep(const EhTable& t, std::uint64_t end, std::uint64_t previous_end) const {
    if (t.count >= 65536 || t.rva <= lo_ || t.rva < previous_end) return false;
    const std::vector<std::uint32_t>& rvas = *rvas_;
    std::size_t block = 0;
    if (options_ & kLenient) {
      block = static_cast<std::size_t>(std::upper_bound(rvas.begin(), rvas.end(), t.rva) - rvas.begin());
      if (block == 0) return false;
      --block;
    }
    if (block >= block_ends_.size()) return false;
    return t.rva >= block_ends_[block] && end <= rvas[block + 1];
  }

  const ImageBytes& image_;
  const ImageValues& v_;
  FieldCoder& coder_;
  std::uint32_t options_;
  const std::vector<std::uint32_t>* rvas_ = nullptr;
  const Section* section_ = nullptr;
  std::uint32_t lo_ = 0, hi_ = 0;
  std::vector<std::uint32_t> block_ends_;
  std::vector<std::uint32_t> function_infos_;
  std::uint32_t chain_begin_ = 0, chain_unwind_ = 0, function_info_sum_ = 0, scope_begin_ = 0, scope_handler_ = 0;
  std::uint32_t handler_sums_[4] = {0, 0, 0, 0};
  std::uint32_t arm_handler_sum_ = 0;
};

}  // namespace

void ExceptionStep(FilterContext& context, FieldCoder& coder) {
  const ImageBytes& image = context.image;
  const ImageValues& v = context.values;
  const DataDirectory& directory = v.Dir(kExceptionDirectory);
  const std::uint64_t at = RvaToOffset(v, directory.rva).offset;
  if (v.machine_class == kClassX86) return;
  if (at < v.headers_end || at >= image.size() || directory.size > image.size() - at || directory.size <= 23) return;
  std::uint32_t options = context.options;
  if (v.machine_class == kClassIa64) options &= ~(kUnwindData | kEhTables);
  if (v.machine_class & (kClassArm | kClassArm64)) options &= ~kEhTables;

  ExceptionWalk walk(context, coder, options);
  std::vector<std::uint32_t> unwinds;
  try {
    unwinds = walk.Entries(at, directory.size);
  } catch (const std::bad_alloc&) {
    context.options &= ~(kUnwindData | kEhTables);
    return;
  }
  std::sort(unwinds.begin(), unwinds.end());
  unwinds.erase(std::unique(unwinds.begin(), unwinds.end()), unwinds.end());
  if (!(options & kUnwindData) || unwinds.size() <= 2) return;
  walk.Blocks(unwinds, directory.rva);
  if (!walk.HasBlocks() || !(options & kEhTables)) return;
  try {
    walk.EhTables();
  } catch (const std::bad_alloc&) {
    context.options &= ~kEhTables;
  }
}

}  // namespace plx::mervik::exefilter
