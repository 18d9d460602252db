// The wide texts of one loaded product definition (file destinations, group names), each copied once into
// blocks that never move, so that the entries of a definition of thousands of files view them instead of
// each holding copies of its own. Entries share the ownership: a copy of an entry keeps what it views alive,
// whatever becomes of the definition it came from.
//
// Threading: filled by the one thread that loads the definition; only read afterwards, from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace plx::mervik {

class DefinitionTexts {
 public:
  // The wide form of the UTF-8 text up to its terminating zero, valid as long as this object lives.
  std::wstring_view Add(const char* text);
  std::wstring_view Add(std::wstring_view text);

 private:
  // Room for `length` characters that stays where it is.
  wchar_t* Reserve(std::size_t length);

  static constexpr std::size_t kBlockLength = 16384;
  std::vector<std::unique_ptr<wchar_t[]>> blocks_;
  wchar_t* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace plx::mervik
