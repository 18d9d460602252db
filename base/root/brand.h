// The brand the running program belongs to. The root library serves four brands; the core start decides
// once per process which one runs (by install folder, then by file name) and publishes its product
// registry root, the prefix of kernel-object and device names, the short brand word and the main INI file
// name. Until a brand is decided the values are those of brand 0.
//
// Threading: the decision is published atomically and never changes afterwards; the readers need no lock.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

namespace plx::root {

struct brand_row {
  const wchar_t* registry_root;
  const wchar_t* install_folder_value;
  const wchar_t* prefix;
  const wchar_t* word;
  const wchar_t* ini_file;
};
constexpr int kBrandCount = 4;
const brand_row& BrandRow(int index);

// Decides the brand (at most once) and copies its registry root into `root` (cut to `capacity`
// characters, terminated); returns `root`. Without a brand gives brand 0's root and stays undecided.
wchar_t* DetermineBrand(wchar_t* root, std::size_t capacity);
// The first brand whose install folder (HKLM\<root>, "ProgramFolder", 64-bit view) is a proper prefix of
// `path` ending at a backslash, compared case-insensitively after the long form of `path`; -1 when none.
int FindBrandByInstallFolder(const wchar_t* path);
// By the start of the file name of `path`, case-insensitively; -1 when none.
int BrandFromFileName(const wchar_t* path);

// The decided brand's index, -1 while undecided; its values (brand 0's while undecided).
int BrandIndex();
const wchar_t* BrandPrefix();
const wchar_t* BrandWord();
const wchar_t* BrandIniFile();
// The registry root copied by the core start (256 characters with the terminator).
const wchar_t* ProductRegistryRoot();
constexpr std::size_t kProductRootCapacity = 256;
wchar_t* product_registry_root_buffer();

// An object or device name: `text` with its "plx" start (or nothing) replaced by `prefix`, keeping a
// leading "\\.\" or "\\?\" and carrying over the case of "plx". Null for a missing buffer or a capacity of 0.
wchar_t* MakeBrandedName(const wchar_t* prefix, wchar_t* buffer, std::size_t capacity, const wchar_t* text);

namespace detail {
// Forgets the decision, so that a test can decide again in the same process.
void forget_brand();
}  // namespace detail

}  // namespace plx::root
