#include "engine/definitions/file_definitions.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "script/actions/extract_actions.h"
#include "script/actions/files/file_actions.h"

namespace plx::mervik {

void FileDefinition::GenerateActions(repository::ActionCreator extract, std::uint32_t extract_order,
                                     repository::ActionCreator removal, std::uint32_t delete_order) {
  generated_ = Generated{extract, removal, extract_order, delete_order};
}

const ActionLists& FileDefinition::actions() const {
  if (generated_.extract) MakeGenerated();
  return actions_;
}

ActionLists& FileDefinition::actions() {
  if (generated_.extract) MakeGenerated();
  return actions_;
}

void FileDefinition::MakeGenerated() const {
  // The loader checked that these creators make these kinds.
  std::shared_ptr<repository::IAction> extract = generated_.extract();
  auto& extract_file = static_cast<repository::ActionExtractFile&>(*extract);
  extract_file.mGroupName = group_;
  extract_file.mSource = dest_;
  extract_file.mDestination = dest_;
  extract_file.mOrder = generated_.extractOrder;
  extract_file.mPart = group_;
  std::shared_ptr<repository::IAction> removal = generated_.removal();
  auto& delete_path = static_cast<repository::ActionDeletePath&>(*removal);
  delete_path.mPath = dest_;
  delete_path.mOrder = generated_.deleteOrder;
  delete_path.mPart = group_;
  generated_ = Generated();
  actions_[L"install"].push_back(std::move(extract));
  actions_[L"uninstall"].push_back(std::move(removal));
}

// The array of a load's files grows by moving them.
static_assert(std::is_nothrow_move_constructible_v<FileDefinitions::value_type>);

namespace {

// A dest to sort with its place in the document, and four of its characters as one number.
struct SortKey {
  std::uint64_t code;
  std::wstring_view dest;
  std::size_t index;
};

constexpr std::uint64_t kNoCode = ~std::uint64_t{0};

// The characters [at, at + 4) of the dest, 16 bits each, 0 past its end: two codes that differ order their
// dests as std::wstring does. kNoCode where one of them does not fit in 16 bits.
std::uint64_t CodeAt(std::wstring_view dest, std::size_t at) {
  std::uint64_t code = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const wchar_t c = k < dest.size() ? dest[k] : L'\0';
    if (c < 0 || c > 0xFFFF) return kNoCode;
    code = code << 16 | static_cast<std::uint64_t>(c);
  }
  return code;
}

// By dest as std::wstring orders them, equal dests by their places.
void SortByWholeDest(SortKey* begin, SortKey* end) {
  std::sort(begin, end, [](const SortKey& a, const SortKey& b) {
    const int order = a.dest.compare(b.dest);
    return order != 0 ? order < 0 : a.index < b.index;
  });
}

// By dest, then place: a sort on four characters at a time from where the dests of a range first differ,
// each range of equal characters sorted again on the next four, from a list (never a recursion as deep as
// the dests are long). Dests of many thousand files share long beginnings; integers compare faster.
// `shared_by_all` is how many characters all the dests begin with alike. Whether two keys' dests may be equal:
// false when the sort found every dest different from the others.
bool SortKeys(std::vector<SortKey>& keys, std::size_t shared_by_all) {
  // A range of keys, and how many characters its dests share at least (exactly, where `exact`).
  struct Range {
    std::size_t from;
    std::size_t to;
    std::size_t shared;
    bool exact;
  };
  bool equal_dests = false;
  std::vector<Range> ranges{{0, keys.size(), shared_by_all, true}};
  while (!ranges.empty()) {
    const auto [from, to, shared, exact] = ranges.back();
    ranges.pop_back();
    SortKey* const begin = keys.data() + from;
    SortKey* const end = keys.data() + to;
    // What the range's dests begin with alike (the first `shared` characters are known to be).
    const std::wstring_view first = begin->dest;
    std::size_t common = exact ? shared : first.size();
    for (const SortKey* key = begin + 1; !exact && key != end; ++key) {
      std::size_t i = shared;
      while (i < common && i < key->dest.size() && key->dest[i] == first[i]) ++i;
      common = i;
    }
    bool coded = true;
    for (SortKey* key = begin; key != end; ++key) {
      key->code = CodeAt(key->dest, common);
      coded &= key->code != kNoCode;
    }
    // A character beyond 16 bits: the range is sorted on whole dests.
    if (!coded) {
      SortByWholeDest(begin, end);
      equal_dests = true;
      continue;
    }
    std::sort(begin, end, [](const SortKey& a, const SortKey& b) {
      return a.code != b.code ? a.code < b.code : a.index < b.index;
    });
    // Each run of one code holds dests equal up to common + 4: all ended there (then equal whole, and in
    // order of place), or none, then sorted on from there.
    for (SortKey* run = begin; run != end;) {
      SortKey* next = run + 1;
      bool all_ended = run->dest.size() <= common + 4;
      bool any_ended = all_ended;
      while (next != end && next->code == run->code) {
        const bool ended = next->dest.size() <= common + 4;
        all_ended &= ended;
        any_ended |= ended;
        ++next;
      }
      if (next - run > 1 && all_ended) equal_dests = true;
      if (next - run > 1 && !all_ended) {
        if (any_ended) {
          // Only a character 0, coded as the end of a text, makes an ended dest look like a longer one.
          SortByWholeDest(run, next);
          equal_dests = true;
        } else {
          ranges.push_back({static_cast<std::size_t>(run - keys.data()),
                            static_cast<std::size_t>(next - keys.data()), common + 4, false});
        }
      }
      run = next;
    }
  }
  return equal_dests;
}

// Whether an entry's dest comes before the dest.
bool Before(const FileDefinitions::value_type& entry, std::wstring_view dest) { return entry.first < dest; }

}  // namespace

FileDefinitions::iterator FileDefinitions::find(std::wstring_view dest) {
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), dest, Before);
  return found != entries_.end() && found->first == dest ? found : entries_.end();
}

FileDefinitions::const_iterator FileDefinitions::find(std::wstring_view dest) const {
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), dest, Before);
  return found != entries_.end() && found->first == dest ? found : entries_.end();
}

FileDefinition& FileDefinitions::at(std::wstring_view dest) {
  const auto found = find(dest);
  if (found == end()) throw std::out_of_range("FileDefinitions::at");
  return found->second;
}

const FileDefinition& FileDefinitions::at(std::wstring_view dest) const {
  const auto found = find(dest);
  if (found == end()) throw std::out_of_range("FileDefinitions::at");
  return found->second;
}

FileDefinition& FileDefinitions::operator[](std::wstring_view dest) {
  const auto place = std::lower_bound(entries_.begin(), entries_.end(), dest, Before);
  if (place != entries_.end() && place->first == dest) return place->second;
  auto texts = std::make_shared<DefinitionTexts>();
  const std::wstring_view key = texts->Add(dest);
  texts_.push_back(std::move(texts));
  Note(key);
  // The entries' dests are constant: the array is made anew around the new entry.
  const auto index = static_cast<std::size_t>(place - entries_.begin());
  std::vector<value_type> entries;
  entries.reserve(entries_.size() + 1);
  for (std::size_t i = 0; i < index; ++i) entries.emplace_back(entries_[i].first, std::move(entries_[i].second));
  entries.emplace_back(key, FileDefinition());
  for (std::size_t i = index; i < entries_.size(); ++i) entries.emplace_back(entries_[i].first, std::move(entries_[i].second));
  entries_ = std::move(entries);
  return entries_[index].second;
}

void FileDefinitions::Note(std::wstring_view dest) {
  if (entries_.empty()) {
    shared_ = dest.size();
    return;
  }
  // Any entry's dest serves for what all share; the last one, for the order of appended dests.
  const std::wstring_view last = entries_.back().first;
  std::size_t length = std::min(last.size(), dest.size());
  // Once the order is broken, only what all share is left to learn.
  if (!ordered_) length = std::min(length, shared_);
  std::size_t i = 0;
  while (i < length && last[i] == dest[i]) ++i;
  shared_ = std::min(shared_, i);
  if (ordered_) ordered_ = i < length ? last[i] < dest[i] : last.size() < dest.size();
}

FileDefinition& FileDefinitions::Append(std::wstring_view dest) {
  Note(dest);
  return entries_.emplace_back(dest, FileDefinition()).second;
}

void FileDefinitions::Sort() {
  if (ordered_) return;
  std::vector<SortKey> keys;
  keys.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) keys.push_back({0, entries_[i].first, i});
  const bool equal_dests = SortKeys(keys, shared_);
  std::vector<value_type> sorted;
  sorted.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // A later file of the same dest replaces this one.
    if (equal_dests && i + 1 < keys.size() && keys[i + 1].dest == keys[i].dest) continue;
    value_type& entry = entries_[keys[i].index];
    sorted.emplace_back(entry.first, std::move(entry.second));
  }
  entries_ = std::move(sorted);
  ordered_ = true;
}

}  // namespace plx::mervik
