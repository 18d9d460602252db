// The processor platforms programs are built for, and their conversions from the codes Windows reports
// (processor architectures, image machines) and to their names.
//
// Thread safety: pure functions; safe from any thread. get_file_platform reads the file only.
#pragma once

#include <cstdint>
#include <string>

namespace plx::environment {

enum platform_kind : std::uint32_t {
  x86 = 1,
  x64 = 2,
  ia64 = 3,
  arm = 4,
  arm64 = 5,
};

// PROCESSOR_ARCHITECTURE_* code: 0 x86, 5 arm, 6 ia64, 9 x64, 12 arm64; any other code throws
// plx::exceptions::error with ERROR_UNSUPPORTED_TYPE.
platform_kind platform_from_processor_architecture(std::uint16_t architecture);
// IMAGE_FILE_MACHINE_* code of an image header; any other code throws with ERROR_UNSUPPORTED_TYPE.
platform_kind platform_from_image_machine(std::uint16_t machine);
// "x86", "x64", "ia64", "arm", "arm64"; any other value throws with code -1.
std::string platform_to_string(platform_kind value);

// The platform of the executable image at `path`, from the machine field of its PE file header. A file that
// is not a PE image fails with ERROR_BAD_EXE_FORMAT.
platform_kind get_file_platform(const std::wstring& path);

}  // namespace plx::environment
