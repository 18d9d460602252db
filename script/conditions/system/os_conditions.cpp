#include "script/conditions/system/os_conditions.h"

#include <string>

#include "base/environment/os_version.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/files/file_paths.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "script/conditions/version_range.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repcond", "7E10B4A5", line); }

const wchar_t* TrueFalse(bool value) { return value ? L"true" : L"false"; }

bool ReadVersion(OSVERSIONINFOEXW& info) {
  info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  return GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)) != FALSE;
}

}  // namespace

bool ConditionOsPlatform::Evaluate(ConditionContext&) {
  const wchar_t* platform = nullptr;
  switch (environment::os_version::get_native_platform()) {
    case environment::x86: platform = L"x86"; break;
    case environment::x64: platform = L"x64"; break;
    case environment::ia64: platform = L"ia64"; break;
    case environment::arm64: platform = L"arm64"; break;
    default: break;
  }
  const bool result = platform && EqualsIgnoringCase(name, platform);
  log::Debug(Site(__LINE__), L"ConditionOsPlatform: '{}' ~ {}", name, TrueFalse(result));
  return result;
}

void ConditionOsVersion::Load(pugi::xml_node element, ConditionContext&) {
  major = version::ReadChild(element, "major");
  minor = version::ReadChild(element, "minor");
  spMajor = version::ReadChild(element, "sp-major");
  spMinor = version::ReadChild(element, "sp-minor");
  build = version::ReadChild(element, "build");
}

void ConditionOsVersion::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  version::SaveChild(element, "major", major);
  version::SaveChild(element, "minor", minor);
  version::SaveChild(element, "sp-major", spMajor);
  version::SaveChild(element, "sp-minor", spMinor);
  version::SaveChild(element, "build", build);
}

void ConditionOsVersion::GetVersionRange(std::uint64_t& lower, std::uint64_t& upper) {
  lower = version::Half(major, minor, 0) << 32;
  upper = version::Half(major, minor, 0xFFFF) << 32;
  if (build >= 0) {
    lower |= static_cast<std::uint32_t>(build);
    upper |= static_cast<std::uint32_t>(build);
  } else {
    lower |= version::Half(spMajor, spMinor, 0);
    upper |= version::Half(spMajor, spMinor, 0xFFFF);
  }
}

void ConditionOsVersionMin::GetVersionRange(std::uint64_t& lower, std::uint64_t& upper) {
  ConditionOsVersion::GetVersionRange(lower, upper);
  upper = ~std::uint64_t{0};
}

void ConditionOsVersionMax::GetVersionRange(std::uint64_t& lower, std::uint64_t& upper) {
  ConditionOsVersion::GetVersionRange(lower, upper);
  lower = 0;
}

bool ConditionOsVersion::Evaluate(ConditionContext&) {
  std::uint64_t lower = 0, upper = 0;
  GetVersionRange(lower, upper);
  OSVERSIONINFOEXW info;
  if (!ReadVersion(info)) return false;
  std::uint64_t actual = (((info.dwMajorVersion & 0xFFFFull) << 16) | (info.dwMinorVersion & 0xFFFF)) << 32;
  actual |= build >= 0 ? info.dwBuildNumber
                       : (static_cast<std::uint32_t>(info.wServicePackMajor) << 16) | info.wServicePackMinor;
  log::Debug(Site(__LINE__), L"ConditionOsVersion: {:x} <= {:x} <= {:x}", lower, actual, upper);
  return lower <= actual && actual <= upper;
}

bool ConditionIsOsFlag::Evaluate(ConditionContext&) {
  OSVERSIONINFOEXW info;
  if (!ReadVersion(info)) {
    log::Error(Site(__LINE__), L"ConditionOsFlag: Unable to ger Windows version info with error 0x{:08X}",
               GetLastError());
    return false;
  }
  bool result = false;
  if (EqualsIgnoringCase(name, L"workstation")) {
    result = info.wProductType == VER_NT_WORKSTATION;
  } else if (EqualsIgnoringCase(name, L"server")) {
    result = info.wProductType != VER_NT_WORKSTATION;
  } else {
    log::Error(Site(__LINE__), L"ConditionOsFlag: invalid flag name '{}'!", name);
    return false;
  }
  log::Debug(Site(__LINE__), L"ConditionOsFlag: '{}' = {}", name, TrueFalse(result));
  return result;
}

void ConditionIsOsLanguage::Load(pugi::xml_node element, ConditionContext&) {
  id = primary = sublang = 0;
  if (const std::optional<std::wstring> text = xml::Attribute(element, L"id")) {
    id = xml::ReadNumber(*text);
    return;
  }
  const std::optional<std::wstring> text = xml::Attribute(element, L"primary");
  if (!text) {
    throw exceptions::error(exceptions::error_formatted, -1,
                            L"'{}' element does not include valid 'primary' attribute!", std::wstring(GetName()));
  }
  primary = xml::ReadNumber(*text);
  sublang = xml::ReadNumber(xml::Attribute(element, L"sublang").value_or(std::wstring()));
}

void ConditionIsOsLanguage::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  if (id != 0) {
    xml::AppendAttribute(element, L"id", std::to_wstring(id));
    return;
  }
  xml::AppendAttribute(element, L"primary", std::to_wstring(primary));
  if (sublang != 0) xml::AppendAttribute(element, L"sublang", std::to_wstring(sublang));
}

bool ConditionIsOsLanguage::Matches(std::uint32_t language, const wchar_t* prefix) const {
  const std::wstring p = prefix;
  if (id != 0) {
    log::Debug(Site(__LINE__), L"{} {} == {}", p, id, language);
    return language == id;
  }
  if (sublang != 0) {
    log::Debug(Site(__LINE__), L"{} ({},{}) == {}", p, primary, sublang, language);
    return language == (primary & 0xFFFF) + (sublang << 10);
  }
  log::Debug(Site(__LINE__), L"{} ({},-) == {}", p, primary, language);
  return (language & 0x3FF) == primary;
}

bool ConditionIsOsLanguage::Evaluate(ConditionContext&) {
  return Matches(GetUserDefaultUILanguage(), L"ConditionIsOsLanguage:");
}

bool ConditionIsProductLanguage::Evaluate(ConditionContext& context) {
  return Matches(static_cast<std::uint32_t>(context.mLanguage), L"ConditionIsProductLanguage:");
}

bool ConditionOsFileSystem::Evaluate(ConditionContext&) {
  wchar_t directory[261] = {};
  if (GetSystemDirectoryW(directory, 261) == 0) {
    log::Error(Site(__LINE__), L"ConditionOsFileSystem: GetSystemDirectory has failed with error 0x{:08X}",
               GetLastError());
    return false;
  }
  const std::wstring root = std::wstring(directory).substr(0, 3);
  wchar_t file_system[MAX_PATH + 1] = {};
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, file_system, MAX_PATH + 1)) {
    log::Error(Site(__LINE__), L"ConditionOsFileSystem: GetVolumeInformation has failed with error 0x{:08X}",
               GetLastError());
    return false;
  }
  log::Debug(Site(__LINE__), L"ConditionOsFileSystem: '{}' == '{}'", name, std::wstring(file_system));
  return EqualsIgnoringCase(name, file_system);
}

void ConditionIsCompilation::Load(pugi::xml_node element, ConditionContext&) {
  type = xml::Required(element, kName, L"type");
}

void ConditionIsCompilation::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  xml::AppendAttribute(element, L"type", type);
}

bool ConditionIsCompilation::Evaluate(ConditionContext&) {
#ifdef NDEBUG
  constexpr bool kDebug = false;
#else
  constexpr bool kDebug = true;
#endif
#if defined(__x86_64__) || defined(_M_X64)
  const wchar_t* const processor = L"x64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  const wchar_t* const processor = L"arm64";
#else
  const wchar_t* const processor = L"x86";
#endif
  bool result = false;
  if (EqualsIgnoringCase(type, L"debug")) {
    result = kDebug;
  } else if (EqualsIgnoringCase(type, L"release")) {
    result = !kDebug;
  } else if (EqualsIgnoringCase(type, L"x86") || EqualsIgnoringCase(type, L"x64") ||
             EqualsIgnoringCase(type, L"arm64")) {
    result = EqualsIgnoringCase(type, processor);
  } else {
    log::Error(Site(__LINE__), L"ConditionIsCompilation: unknown type '{}'!", type);
    return false;
  }
  log::Debug(Site(__LINE__), L"ConditionIsCompilation: '{}' == {}", type, TrueFalse(result));
  return result;
}

bool ConditionIsBrand::Evaluate(ConditionContext&) {
  std::wstring brand;
  try {
    brand = branding::BrandToString(branding::GetThisProduct().brand);
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), L"ConditionIsBrand: {}", strings::to_wide_utf8(e.what()));
    return false;
  }
  const bool result = EqualsIgnoringCase(name, brand.c_str());
  log::Debug(Site(__LINE__), L"ConditionIsBrand: '{}' {} {}", name, result ? L"==" : L"!=", brand);
  return result;
}

}  // namespace plx::repository
