// A file of an install group as its part's product definition gives it (its dest, digest, extract type,
// condition and action lists), and the files of one group by dest (docs/formats/product-definition.md).
//
// Threading: one thread at a time per object; the texts an entry views are only read once loaded, so
// copies may go to other threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/definitions/definition_texts.h"
#include "script/actions/action.h"
#include "script/actions/actions_factory.h"
#include "script/conditions/condition.h"

namespace plx::mervik {

using ActionList = std::vector<std::shared_ptr<repository::IAction>>;
using ActionLists = std::map<std::wstring, ActionList>;  // by "op"
using Sha256Digest = std::array<std::uint8_t, 32>;

struct FileDefinition {
  // Each member initialises itself: a new entry of a group's files is not cleared first.
  FileDefinition() {}

  // The action lists by "op": the file's own lists, then the extract-file action (install) and the
  // delete-path action (uninstall) generated for the file. The generated pair is made on the first call,
  // through the creators the loading context's factory gave: a definition of thousands of files makes no
  // actions a run never collects. A copy made before that call makes its own, equal pair.
  const ActionLists& actions() const;
  ActionLists& actions();

  // The file's group and its destination as the definition gives them; empty for an entry made elsewhere.
  std::wstring_view group() const { return group_; }
  std::wstring_view dest() const { return dest_; }

  std::shared_ptr<repository::ICondition> condition;
  // Held in the entry: a definition of thousands of files makes no allocation per digest. All zero for an
  // entry made elsewhere, which no file's content gives.
  Sha256Digest sha256{};
  std::int32_t extractType = 4;

 private:
  friend class ProductDefinition;
  friend class FileDefinitions;

  // The load's texts, which group_ and dest_ view: every copy of the entry holds them.
  std::shared_ptr<const DefinitionTexts> texts_;
  std::wstring_view group_;
  std::wstring_view dest_;

  // What actions() generates: the two creators (the loader checked that they make those kinds) and the
  // orders.
  void GenerateActions(repository::ActionCreator extract, std::uint32_t extract_order,
                       repository::ActionCreator removal, std::uint32_t delete_order);
  void MakeGenerated() const;

  struct Generated {
    repository::ActionCreator extract = nullptr;  // nullptr: nothing left to generate
    repository::ActionCreator removal = nullptr;
    std::uint32_t extractOrder = 0;
    std::uint32_t deleteOrder = 0;
  };

  mutable ActionLists actions_;
  mutable Generated generated_;
};

// The files of one group by dest, each dest once, in the order std::wstring compares them, kept in one
// array: a group of thousands of files makes no allocation per file for its index. A load appends its
// files in the document's order and sorts them once. Unlike a map's, a reference from operator[] lasts only
// until the next insertion.
class FileDefinitions {
 public:
  using value_type = std::pair<const std::wstring_view, FileDefinition>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  FileDefinitions() = default;
  FileDefinitions(const FileDefinitions&) = default;
  FileDefinitions(FileDefinitions&&) noexcept = default;
  // Entries whose dests are constant are made anew, never assigned.
  FileDefinitions& operator=(const FileDefinitions& other) {
    if (this != &other) *this = FileDefinitions(other);
    return *this;
  }
  FileDefinitions& operator=(FileDefinitions&&) noexcept = default;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  iterator find(std::wstring_view dest);
  const_iterator find(std::wstring_view dest) const;
  std::size_t count(std::wstring_view dest) const { return find(dest) == end() ? 0 : 1; }
  // Raises std::out_of_range for a dest the group does not hold.
  FileDefinition& at(std::wstring_view dest);
  const FileDefinition& at(std::wstring_view dest) const;
  // The file of the dest, a new empty one where the group has none.
  FileDefinition& operator[](std::wstring_view dest);

 private:
  friend class ProductDefinition;

  // A load's: the texts its dests view, then its files in the document's order, then the order by dest,
  // where a later file of a dest replaces the earlier one whole.
  void Hold(std::shared_ptr<const DefinitionTexts> texts) { texts_.push_back(std::move(texts)); }
  void Reserve(std::size_t count) { entries_.reserve(entries_.size() + count); }
  FileDefinition& Append(std::wstring_view dest);
  void Sort();
  // Brings the two facts below up to date for a dest about to be added.
  void Note(std::wstring_view dest);

  std::vector<value_type> entries_;
  // Learnt from each dest as it is added, while its characters are at hand, so that the sort reads none of
  // them again for these: whether the entries are in strict order of dest, and how many characters all
  // their dests begin with alike.
  bool ordered_ = true;
  std::size_t shared_ = 0;
  // What the dests of the entries view, whatever becomes of the entries' values.
  std::vector<std::shared_ptr<const DefinitionTexts>> texts_;
};

}  // namespace plx::mervik
