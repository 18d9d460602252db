// Step 10: the resource directory. Entry offsets and names are running sums per tree level, data RVAs a
// running sum from the resource RVA; the tree is walked depth first and each directory and data entry must
// lie after the ones before it, so that nothing is decoded twice.
#include <algorithm>

#include "packages/exefilter/filter_steps.h"

namespace plx::mervik::exefilter {

namespace {

class ResourceWalk {
 public:
  ResourceWalk(FilterContext& context, FieldCoder& coder, std::uint64_t root)
      : image_(context.image), coder_(coder), root_(root), data_sum_(context.values.Dir(kResourceDirectory).rva) {}

  // The directory at `at` of level 1 to 3; false ends the step.
  bool Walk(std::uint64_t at, int level) {
    const std::uint32_t count = std::uint32_t(image_.Le16(at + 12)) + image_.Le16(at + 14);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t entry = at + 16 + 8ull * i;
      const std::uint32_t offset = coder_.Sum32(offset_sum_[level - 1], image_.At(entry + 4, 4));
      if (image_.Le32(entry) & 0x80000000) coder_.Sum32(name_sum_[level - 1], image_.At(entry, 4), 0xFFFFFFFF, 0x80000000);
      if (level < 3) {
        if (!(offset & 0x80000000)) continue;
        if (!Directory(root_ + (offset & 0x7FFFFFFF), level + 1)) return false;
      } else if (!DataEntry(root_ + offset)) {
        return false;
      }
    }
    return true;
  }

  std::uint64_t EntriesEnd(std::uint64_t at) const {
    return at + 16 + 8ull * (std::uint32_t(image_.Le16(at + 12)) + image_.Le16(at + 14));
  }

  void SetRootEnd(std::uint64_t end) { root_end_ = end; }

 private:
  bool Directory(std::uint64_t at, int level) {
    if (at < root_end_ || at >= image_.size() || image_.size() - at < 16 || at < previous_end_[level - 1]) return false;
    const std::uint64_t end = EntriesEnd(at);
    if (end > image_.size()) return false;
    if (level == 2 && end > first_level3_) return false;
    if (level == 3 && (end > first_data_ || at < level2_end_)) return false;
    previous_end_[level - 1] = end;
    if (level == 2) level2_end_ = std::max(level2_end_, end);
    if (level == 3) {
      first_level3_ = std::min(first_level3_, at);
      level3_end_ = std::max(level3_end_, end);
    }
    return Walk(at, level);
  }

  bool DataEntry(std::uint64_t at) {
    if (at < root_end_ || at >= image_.size() || image_.size() - at < 16 || at < data_end_ || at < level3_end_) return false;
    coder_.Sum32(data_sum_, image_.At(at, 4));
    data_end_ = at + 16;
    first_data_ = std::min(first_data_, at);
    return true;
  }

  const ImageBytes& image_;
  FieldCoder& coder_;
  std::uint64_t root_;
  std::uint64_t root_end_ = 0;
  std::uint32_t offset_sum_[3] = {0x80000000, 0x80000000, 0x80000000};
  std::uint32_t name_sum_[3] = {0, 0, 0};
  std::uint32_t data_sum_;
  std::uint64_t previous_end_[3] = {0, 0, 0};
  std::uint64_t first_level3_ = UINT64_MAX;
  std::uint64_t first_data_ = UINT64_MAX;
  std::uint64_t level2_end_ = 0;
  std::uint64_t level3_end_ = 0;
  std::uint64_t data_end_ = 0;
};

}  // namespace

void ResourceStep(FilterContext& context, FieldCoder& coder) {
  const ImageBytes& image = context.image;
  const ImageValues& v = context.values;
  const std::uint64_t root = RvaToOffset(v, v.Dir(kResourceDirectory).rva).offset;
  if (root < v.headers_end || root >= image.size() || image.size() - root <= 16 ||
      image.size() - root < v.Dir(kResourceDirectory).size) {
    return;
  }
  ResourceWalk walk(context, coder, root);
  const std::uint64_t root_end = walk.EntriesEnd(root);
  if (root_end == root + 16 || root_end > image.size()) return;
  walk.SetRootEnd(root_end);
  walk.Walk(root, 1);
}

}  // namespace plx::mervik::exefilter
