// The descriptor a new file or folder gets and the right its creation needs in its parent folder.
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/security/detail/access_check.h"
#include "platform/security/detail/inherited_descriptor.h"
#include "platform/security/file_security.h"
#include "platform/security/security.h"

namespace plx::platform::detail {

namespace {

constexpr GENERIC_MAPPING k_file_mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                                            FILE_ALL_ACCESS};

}  // namespace

DWORD check_creation_in(const std::filesystem::path& parent, bool directory) {
  descriptor_bytes sd;
  if (!stored_descriptor(parent, sd)) return ERROR_SUCCESS;
  const ACCESS_MASK needed = directory ? FILE_ADD_SUBDIRECTORY : FILE_ADD_FILE;
  const ACCESS_MASK granted = descriptor_access(sd.data(), caller_subject(), k_file_mapping);
  return (granted & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

DWORD store_creation_descriptor(const std::filesystem::path& host, bool directory, PSECURITY_DESCRIPTOR given) {
  if (given) return store_given_descriptor(host, given);
  descriptor_bytes parent, child;
  // A parent without a descriptor of its own (or with a null DACL) passes on nothing: the child is open, as before.
  if (!stored_descriptor(host.parent_path(), parent) || !inherited_descriptor(parent, directory, k_file_mapping, child)) {
    return ERROR_SUCCESS;
  }
  return store_descriptor(host, child);
}

}  // namespace plx::platform::detail
