/*
 * Finds differences with two one-way walks over the trees. The first walk collects keys missing
 * from the second tree and changed values; the second, with the trees swapped, collects only
 * missing keys, so a changed value is recorded once. The walker keeps the names on the way down in
 * a stack that must be balanced around each recursive call.
 */
#include "base/ini/ini_compare.h"

#include "framework/strings/wide_text.h"

namespace plx::ini {

namespace {

class walker {
 public:
  walker(std::vector<difference>& missing, std::vector<difference>* changed)
      : missing_(missing), changed_(changed) {}

  // Records the keys of `ours` that `theirs` lacks or (with a changed list) holds with another value.
  void walk(const ini_section& ours, const ini_section& theirs) {
    for (const auto& [name, child] : ours.sections()) {
      path_.push_back(name);
      // A section absent from the other tree comes back as an empty one, so the keys beneath it
      // are all recorded as missing.
      walk(child, theirs.find_section(name));
      path_.pop_back();
    }
    std::wstring joined;
    // The dotted path is joined at the first difference and reused, so a section without
    // differences costs no join.
    bool joined_built = false;
    const auto path = [&]() -> const std::wstring& {
      if (!joined_built) {
        joined = strings::JoinWide(path_, L".");
        joined_built = true;
      }
      return joined;
    };
    for (const auto& [key, value] : ours.keys()) {
      const auto other = theirs.keys().find(key);
      if (other == theirs.keys().end()) {
        missing_.push_back({path(), key, {}, value});
      } else if (changed_ && other->second != value) {
        changed_->push_back({path(), key, value, other->second});
      }
    }
  }

 private:
  std::vector<difference>& missing_;
  std::vector<difference>* changed_;
  std::vector<std::wstring> path_;
};

}  // namespace

void compare(const ini_section& first, const ini_section& second, std::vector<difference>& only_in_first,
             std::vector<difference>& changed, std::vector<difference>& only_in_second) {
  only_in_first.clear();
  changed.clear();
  only_in_second.clear();
  walker(only_in_first, &changed).walk(first, second);
  walker(only_in_second, nullptr).walk(second, first);
}

}  // namespace plx::ini
