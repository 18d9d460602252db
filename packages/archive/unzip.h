// Unpacking every item of a zip archive into a folder, or listing its items' names, through minizip over the
// system's file calls (stored, deflate and bzip2 items; each streamed to its file in blocks, never held
// whole). The result is one of the codes below; the loop goes on past a failing item, and the first failure is the
// result (0 when every item was unpacked). An item whose name would leave the folder, or that is a link,
// is not unpacked and counts as a failure.
//
// Threading: reentrant; calls on different archives may run at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plx::packers {

inline constexpr std::uint32_t kUnzipOk = 0;
inline constexpr std::uint32_t kUnzipNoFile = 0x2;         // the item's file or folder cannot be made, or is refused
inline constexpr std::uint32_t kUnzipWrite = 0x4;          // writing the item's file failed
inline constexpr std::uint32_t kUnzipCorrupt = 0x7;        // the item's data does not decode or fails its CRC
inline constexpr std::uint32_t kUnzipMethod = 0x8;         // the item's compression method is none it decodes
inline constexpr std::uint32_t kUnzipPassword = 0x9;       // the item is encrypted
inline constexpr std::uint32_t kUnzipSeek = 0x200;         // the archive's directory cannot be read
inline constexpr std::uint32_t kUnzipBadHandle = 0x10000;  // the archive cannot be opened as a zip archive

std::uint32_t UnzipFileToDirectory(const std::wstring& zip_path, const std::wstring& target_folder);
// The items' names as the archive holds them, in its directory's order, without unpacking anything; the
// result as above (kUnzipSeek for a directory that cannot be read).
std::uint32_t ListZipItemNames(const std::wstring& zip_path, std::vector<std::wstring>& names);

}  // namespace plx::packers
