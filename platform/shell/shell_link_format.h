// The shell link file (.lnk) as the machine's link object reads and writes it: the 76-byte header, a link
// information block with the target as a local base path (in the system code page and in UTF-16LE), the
// counted UTF-16LE strings (comment, working folder, arguments, icon location) and the extra data, of which
// the property store block carries the application user model id.
//
// Thread safety: stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plx::platform {

struct shell_link_data {
  std::wstring target;
  std::wstring arguments;
  std::wstring working_directory;
  std::wstring icon_path;
  int icon_index = 0;
  std::wstring description;
  std::optional<std::wstring> app_id;
};

std::vector<std::uint8_t> encode_shell_link(const shell_link_data& link);
// Nothing for bytes that are not a well-formed link (every size and offset is checked against the data).
std::optional<shell_link_data> decode_shell_link(const std::uint8_t* data, std::size_t size);

}  // namespace plx::platform
