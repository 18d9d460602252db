// The embedded-signature check of program files (installers, setup programs): a signed footer verified with
// the key sets a caller accepts, given as a mask of key sets (bit n is key set n: 2 is set 1, 18 sets 1 and 4,
// 7 sets 0 to 2). The file is read once and every set is tried over those same bytes.
//
// Threading: stateless, any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/generic_file/generic_file.h"

namespace plx::root {

// Who signed a file: the product code of its key set (set 1 gives 11, set 4 gives 5, any other 0) and the set.
struct FileSignatureRecord {
  std::uint32_t product_code = 0;
  int key_set = -1;
};

// The product code that signs with `key_set`.
std::uint32_t ProductCodeOfKeySet(int key_set);

// True when the file carries a footer valid for one of the key sets in `kinds`, tried from the lowest; the
// record (when given) names the first set that verified. False for no file, an unreadable one or no valid
// footer; a set that does not exist is skipped.
bool VerifyFileSignature(const std::wstring& path, std::uint32_t kinds, FileSignatureRecord* record = nullptr);
// The same check through `held`, which stays open after it (denying writers, renames and deletion): while
// it is open, a program started by `path` is the file checked.
bool VerifyHeldFileSignature(const std::wstring& path, std::uint32_t kinds, CGenericFile& held,
                             FileSignatureRecord* record = nullptr);

}  // namespace plx::root
