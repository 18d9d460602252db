// The stored form of package entries: transformed executables through the packer's side of the filter.
#include <stdexcept>
#include <string>

#include "packages/exefilter/filter_steps.h"
#include "packages/formats/package_file.h"
#include "tools/exefilter/exe_transform.h"
#include "tools/repo/release_builder.h"

namespace plx::repo {

std::vector<std::uint8_t> stored_entry_bytes(const package_spec::file& file, const std::vector<std::uint8_t>& bytes) {
  mervik::PackageEntry entry;
  entry.kinds = file.kinds;
  entry.filter_flags = file.filter_flags;
  const std::uint32_t options = entry.IsFiltered() ? entry.FilterFlags() & mervik::exefilter::kOptionMask : 0;
  if (options == 0) return bytes;
  try {
    return exetransform::TransformVerified(bytes, options);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file.source.string() + ": " + e.what());
  }
}

}  // namespace plx::repo
