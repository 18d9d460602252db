// The submit file the antivirus service leaves in its spool folder for each suspicious sample: a magic, then
// tagged chunks (tag, 32-bit little-endian length, content) up to the chunk "DATA", where the sample data
// begins. The reader keeps the known chunks in a SubmitFileHeader, never reads the data section, and decodes
// the optional META value (docs/formats/submit-file.md).
//
// The file is outside input: every length is checked against the bytes actually left before anything is
// allocated or read for it.
// Thread safety: stateless; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"

namespace plx::projects::dorad::sample_submitter {

// "parsing {path} failed: {reason}" with the code of the failure.
class header_parser_error : public exceptions::error {
 public:
  header_parser_error(int code, const std::wstring& path, const char* reason);
};

}  // namespace plx::projects::dorad::sample_submitter

namespace plx::services::submission {

inline constexpr std::uint32_t kSubmitFileMagic = 0xFFA57000;

// Text fields hold their chunk's content up to the first NUL or the field's capacity; absent chunks leave
// texts empty and numbers 0.
struct SubmitFileHeader {
  std::uint32_t fileSize = 0;  // low 32 bits
  std::uint32_t size = 0;      // SIZE
  std::uint32_t submitType = 0;
  std::wstring type;  // TYPE, 65 units
  std::array<std::uint8_t, 32> hash{};
  std::uint32_t vps = 0;
  bool vpsPresent = false;
  std::wstring viru;  // 256 units
  std::wstring name;  // 260 units
  std::wstring surl;  // 2048 units
  std::string guid;   // 64 bytes
  std::uint32_t prog = 0;
  std::wstring shld;  // 32 units
  std::uint32_t trgr = 0;
  std::wstring addr;  // 64 units
  std::wstring serv;  // 2048 units
  std::wstring proc;  // 260 units
  std::uint32_t dataOffset = 0;
  std::optional<std::string> meta;  // the bytes of META's record 1001
  bool parsed = false;
  // Not fields of the file: whether the reader met "STYP" and "HASH".
  bool typeSeen = false;
  bool hashSeen = false;
};

// The header of the submit file at `path`; parsed = false after any failure, which is logged ("smpl_subm").
SubmitFileHeader ParseSubmitFile(const std::wstring& path);

// The META value of a META chunk's UTF-16 text ("|"-separated tokens, the second one base64 of records of
// type, length and bytes): the bytes of the first record of type 1001, or nothing. Damage is logged where
// the format says so and only loses the value.
std::optional<std::string> ReadMetaField(const std::wstring& text);

}  // namespace plx::services::submission
