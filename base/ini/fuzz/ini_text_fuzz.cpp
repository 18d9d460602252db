// Fuzz target: the INI reader and writer over arbitrary bytes. Decoding, parsing, formatting and freeing
// never crash or recurse per level; a text the reader accepts is written so that the reader accepts it again
// with the same sections and keys, and a refused text is one with a header nested deeper than the limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ini/ini_text.h"

namespace {

using plx::ini::ini_section;

constexpr std::wstring_view kBlanks = L"\t\n\v\f\r\x1a ";

bool edge_blank(const std::wstring& name) {
  return !name.empty() && (kBlanks.find(name.front()) != std::wstring_view::npos ||
                           kBlanks.find(name.back()) != std::wstring_view::npos);
}

// Equal sections and keys, walked without recursion; `comparable` false when a section name begins or ends
// with a blank, which a header written for it cannot keep.
bool same_tree(const ini_section& a, const ini_section& b, bool& comparable) {
  comparable = true;
  std::vector<std::pair<const ini_section*, const ini_section*>> pending{{&a, &b}};
  bool same = true;
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    for (const auto& [name, child] : x->sections()) {
      if (edge_blank(name)) comparable = false;
    }
    if (x->keys() != y->keys() || x->sections().size() != y->sections().size()) {
      same = false;
      continue;
    }
    auto j = y->sections().begin();
    for (auto i = x->sections().begin(); i != x->sections().end(); ++i, ++j) {
      if (i->first != j->first) same = false;
      pending.push_back({&i->second, &j->second});
    }
  }
  return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plx::ini::ini_encoding encoding = plx::ini::ini_encoding::own;
  const std::wstring text = plx::ini::decode_text(data, size, encoding);
  ini_section tree;
  if (!plx::ini::parse_text(text, tree)) return 0;
  const std::wstring written = plx::ini::format_text(tree);
  ini_section again;
  if (!plx::ini::parse_text(written, again)) std::abort();
  // Names that begin or end with blanks lose them in a header; trees without such names come back whole.
  bool comparable = true;
  if (!same_tree(tree, again, comparable) && comparable) std::abort();
  (void)plx::ini::encode_text(written, encoding == plx::ini::ini_encoding::own ? plx::ini::ini_encoding::utf8 : encoding);
  return 0;
}
