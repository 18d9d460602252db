// The PE image as the executable filter sees it: a byte buffer whose reads and writes are bounds-checked (an
// access outside it throws ImageFault, which the filter turns into its fault result), and the values the
// filter takes from the headers once: machine class, image base, directories, usable sections, the code
// limit and whether relocations are usable. The headers themselves are never transformed.
//
// Threading: plain values; an ImageBytes belongs to the thread that filters the image.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <vector>

namespace plx::mervik::exefilter {

// An access outside the image: the tables are inconsistent.
class ImageFault : public std::exception {
 public:
  const char* what() const noexcept override { return "access outside the image"; }
};

class ImageBytes {
 public:
  ImageBytes(std::uint8_t* data, std::uint32_t size) : data_(data), size_(size) {}

  std::uint32_t size() const { return size_; }
  // [offset, offset + length) inside the image, else ImageFault.
  std::uint8_t* At(std::uint64_t offset, std::uint64_t length) const {
    if (offset > size_ || length > size_ - offset) throw ImageFault();
    return data_ + offset;
  }
  bool Fits(std::uint64_t offset, std::uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  std::uint8_t Byte(std::uint64_t offset) const { return *At(offset, 1); }
  std::uint16_t Le16(std::uint64_t offset) const;
  std::uint32_t Le32(std::uint64_t offset) const;
  std::uint64_t Le64(std::uint64_t offset) const;

 private:
  std::uint8_t* data_;
  std::uint32_t size_;
};

std::uint32_t Load32(const std::uint8_t* p);
void Store32(std::uint8_t* p, std::uint32_t value);
std::uint16_t Load16(const std::uint8_t* p);
void Store16(std::uint8_t* p, std::uint16_t value);

// Machine classes.
inline constexpr std::uint32_t kClassX86 = 0x1;
inline constexpr std::uint32_t kClassArm = 0x20;
inline constexpr std::uint32_t kClassIa64 = 0x40;
inline constexpr std::uint32_t kClassX64 = 0x200;
inline constexpr std::uint32_t kClassArm64 = 0x1000;
inline constexpr std::uint32_t kClass64Bit = kClassX64 | kClassIa64 | kClassArm64;

inline constexpr std::uint32_t kSectionExecutable = 0x20000000;

// Data directory indexes the filter reads.
enum Directory : int {
  kExportDirectory = 0,
  kImportDirectory = 1,
  kResourceDirectory = 2,
  kExceptionDirectory = 3,
  kRelocationDirectory = 5,
  kLoadConfigDirectory = 10,
  kIatDirectory = 12,
  kDelayImportDirectory = 13,
};

struct DataDirectory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

struct Section {
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
  std::uint32_t characteristics = 0;

  bool Executable() const { return (characteristics & kSectionExecutable) != 0; }
};

struct ImageValues {
  std::uint32_t machine_class = 0;
  std::uint64_t image_base = 0;
  std::uint32_t image_size = 0;
  std::uint32_t headers_end = 0;
  std::array<DataDirectory, 16> directories{};
  std::vector<Section> sections;  // the usable ones, in table order
  std::uint32_t code_limit = 0;
  bool relocations_usable = false;

  bool Is64Bit() const { return (machine_class & kClass64Bit) != 0; }
  std::uint32_t BaseLow() const { return static_cast<std::uint32_t>(image_base); }
  const DataDirectory& Dir(Directory index) const { return directories[index]; }
};

// The image checks and values; false (nothing read) when the image is refused.
bool ReadImageValues(const ImageBytes& image, std::uint32_t options, ImageValues& values);

struct MappedRva {
  std::uint32_t offset = 0;  // 0: not inside a usable section's raw data
  std::uint32_t characteristics = 0;
  int section = -1;
};
MappedRva RvaToOffset(const ImageValues& values, std::uint32_t rva);

}  // namespace plx::mervik::exefilter
