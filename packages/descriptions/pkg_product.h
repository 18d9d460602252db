// Product and part descriptions: signed (a footer checked in mode 2 before anything is read), packed, and
// then one chunk stream. PkgProduct reads a product description into its parts by type (each type's records
// by version, highest first, one per version), the forbidden program versions and the four update-assistant
// slots. PkgPart reads a part description into its packages by name and its decoded install script.
// Names that become file names (parts, packages, update-assistant files) must be plain file names.
//
// Threading: one thread at a time per object.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "packages/descriptions/description_records.h"

namespace plx::mervik {

inline constexpr std::uint32_t kErrorBadDescription = 0xA002;

struct PartVersionDescending {
  bool operator()(const PartRecord& a, const PartRecord& b) const { return a.version > b.version; }
};

class PkgProduct {
 public:
  PkgProduct() = default;
  virtual ~PkgProduct() = default;
  PkgProduct(const PkgProduct&) = delete;
  PkgProduct& operator=(const PkgProduct&) = delete;

  // 0; 2 for a missing file or a folder; 0xA002 when the signature, the unpacking or the parsing fails (the
  // records read before a parse error stay).
  std::uint32_t Load(const std::wstring& path);
  // The same over the whole content already read from `path` (named in the log): checked, unpacked and parsed
  // from these very bytes.
  std::uint32_t Load(const std::wstring& path, std::vector<std::uint8_t> bytes);
  void Reset();
  bool IsForbiddenVersion(std::uint32_t version) const;

  static std::uint32_t LoadPartInfo(std::span<const std::uint8_t> stream, PartRecord& record);
  static std::uint32_t LoadUatInfo(std::span<const std::uint8_t> stream, std::wstring& name, Signature64& signature);

  std::vector<std::uint32_t> forbidden;
  std::map<std::wstring, std::set<PartRecord, PartVersionDescending>> parts;
  std::map<std::wstring, std::set<PartRecord, PartVersionDescending>>::iterator cursor = parts.begin();
  std::array<UatRecord, 4> uat;  // UATD, UATE, UATF, UATG

 private:
  std::uint32_t Parse(const std::vector<std::uint8_t>& bytes);
};

class PkgPart {
 public:
  PkgPart() : cursor(packages.end()) {}
  virtual ~PkgPart() = default;
  PkgPart(const PkgPart&) = delete;
  PkgPart& operator=(const PkgPart&) = delete;

  // 0; 87 without a path; 2 for a missing file or a folder; 0xA002 when the signature (compared with
  // `expected` when given), the unpacking or the parsing fails, or the install script does not decode (the
  // object is then emptied).
  std::uint32_t Load(const wchar_t* path, const Signature64* expected = nullptr);
  static std::uint32_t LoadPackageInfo(std::span<const std::uint8_t> stream, PackageRecord& record);
  bool GetNextPackage(PackageRecord& record);
  void Rewind() { cursor = packages.begin(); }

  std::wstring path;
  std::map<std::wstring, PackageRecord> packages;
  std::map<std::wstring, PackageRecord>::iterator cursor;
  std::vector<std::uint8_t> script;

 private:
  void Empty();
};

}  // namespace plx::mervik
