// The self-extracting container: the installer stub's executable with the installation's files appended.
// From the end: an optional certificate table (found through the PE security directory) with up to 7 zero
// bytes of padding before it, an optional signature trailer (64 bytes and "PLXSig2B", checked over every
// byte before it), an optional "EDAT" extra-data section, the magic "PLXsetupSelfExt2", the u32 offset of
// the packed header, the packed header (a chunk stream of CMDL, SFXN and a LIST of FILE records) and the
// files' bytes. Entries are extracted below a folder; a name that would leave it is refused.
//
// Threading: Open fills the reader once; afterwards HasFile and the fields are read-only, and extraction
// reads through the shared reader (a memory reader needs one thread at a time).
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "packages/descriptions/pkg_reader.h"

namespace plx::mervik {

struct SfxEntry {
  std::wstring name;
  std::uint32_t offset = 0;
  std::uint32_t stored_size = 0;
  std::uint64_t time = 0;
  std::wstring extra_name;
  std::uint8_t kind = 1;  // 1 "RAW_FILE", 2 "SPECIAL_VPX", 3 "FULL_VPX"
};

inline constexpr std::uint32_t kSfxFullVpxUnpacked = 0x300;
inline constexpr std::uint32_t kSfxFullVpxStored = 0x100;

namespace PkgReader {

class SfxReader {
 public:
  // `owner` keeps alive what the reader reads from (the loader with its handle or view).
  explicit SfxReader(std::shared_ptr<Reader> reader, std::shared_ptr<void> owner = {});

  // Reads trailer, extra data and header; throws plx::exceptions::error (code 11 for a malformed container).
  void Open();
  bool HasFile(const std::wstring& name) const;
  // Throws with code 2 when the name is not in the container, else what ExtractFile captured.
  void ExtractByName(const std::wstring& folder, const std::wstring& name, std::uint32_t flags);
  std::exception_ptr ExtractFile(const std::wstring& folder, const std::wstring& name_for_messages,
                                 const SfxEntry& entry, std::uint32_t flags);

  std::wstring command_line;
  std::wstring container_name;
  std::map<std::wstring, SfxEntry> files;
  std::map<std::string, std::string> extra_data;

 private:
  std::uint64_t FindEnd();
  void ParseExtraData(const ReadBlock& section);
  void ParseHeader(const std::uint8_t* bytes, std::size_t size);

  std::shared_ptr<Reader> reader_;
  std::shared_ptr<void> owner_;
};

}  // namespace PkgReader

// The lower-case form under which container entries are looked up.
std::wstring LowerName(const std::wstring& name);

}  // namespace plx::mervik
