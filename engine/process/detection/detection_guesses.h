// The versions detection guesses for an installed product whose setup state lacks them: from the registry's
// version text and setup build, from the "Latest" number of plxdefs.ini, from the names of the part files in
// the setup folder and, for a Lumic build, from product-info.xml. Every reader takes outside text, never
// throws and never answers an unknown value as a guess.
//
// Threading: stateless functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace plx::mervik {

// The setup build of an installation whose registry records none.
inline constexpr std::uint32_t kUnknownSetupBuild = 0xFFFFFFFF;

// ((major << 8) | minor) << 16 with the low 16 bits of the build, in 32-bit arithmetic.
std::uint32_t MakeVersionCode(std::uint32_t major, std::uint32_t minor, std::uint32_t build);
// 0 and all bits set both mean "unknown".
inline bool IsKnownVersion(std::uint32_t version) { return version != 0 && version != 0xFFFFFFFF; }

// The code of "major.minor" with the setup build; 0 when the text holds no two numbers, the build is
// unknown or the code would be one of the unknown values.
std::uint32_t VersionFromText(const std::wstring& text, std::uint32_t setup_build);
// "Latest" of plxdefs.ini as an unsigned hexadecimal number; 0 for text that is not one, that does not fit
// 32 bits or that gives an unknown value.
std::uint32_t VersionFromDefinitions(const std::wstring& latest);
// The number of a listed part file "part-<part>-%08x.vpx"; 0 when the name does not match or the number is
// an unknown value.
std::uint32_t VersionFromPartFile(const std::wstring& part, const std::wstring& file_name);
// The code of (first, second, third) of "product-info/version" read as "%hu.%hu.%hu.%hu" in an XML document of
// any encoding; 0 when the document does not parse or the code would be unknown.
std::uint32_t VersionFromProductInfo(std::span<const std::uint8_t> document);

}  // namespace plx::mervik
