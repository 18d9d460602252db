#include "telemetry/records/identity/platform_facts.h"

#include <memory>
#include <mutex>

#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "system/registry/registry_try_get.h"
#include "telemetry/client/time_zone.h"
#include "telemetry/messages/ostrel/ostrel.pb.h"

namespace plx::tolbin_client {

namespace {

struct Facts {
  OsFacts facts;
  std::string display_text;
};

std::shared_ptr<const Facts> BuildFacts() {
  auto built = std::make_shared<Facts>();
  built->facts = detail::ReadOsFacts();
  built->display_text = detail::MakeOsDisplayText(built->facts);
  return built;
}

std::mutex& facts_lock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<const Facts>& current_facts() {
  static std::shared_ptr<const Facts> facts;
  return facts;
}

const Facts& TheFacts() {
  const std::lock_guard<std::mutex> guard(facts_lock());
  std::shared_ptr<const Facts>& facts = current_facts();
  if (!facts) facts = BuildFacts();
  return *facts;
}

std::wstring VersionOf(const OsFacts& facts) {
  if (facts.major_version == 0) return facts.version_text;
  return std::to_wstring(facts.major_version) + L"." + std::to_wstring(facts.minor_version);
}

}  // namespace

namespace detail {

OsFacts ReadOsFacts() {
  OsFacts facts;
  registry::key_path path(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  path.flags = KEY_WOW64_64KEY;
  const registry::key_vessel key(path);
  DWORD number = 0;
  if (registry::try_get_dword(key, number, L"CurrentMajorVersionNumber")) facts.major_version = number;
  if (registry::try_get_dword(key, number, L"CurrentMinorVersionNumber")) facts.minor_version = number;
  if (registry::try_get_dword(key, number, L"UBR")) facts.update_build_revision = number;
  registry::TryGetStringValue(key, facts.version_text, L"CurrentVersion");
  registry::TryGetStringValue(key, facts.build_text, L"CurrentBuildNumber");
  registry::TryGetStringValue(key, facts.release_id, L"ReleaseId");
  registry::TryGetStringValue(key, facts.service_pack, L"CSDVersion");
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  try {
    facts.architecture = environment::platform_from_processor_architecture(info.u.s.wProcessorArchitecture);
  } catch (const std::exception&) {
    // An architecture outside the five known ones is taken as x86.
    facts.architecture = environment::x86;
  }
  return facts;
}

std::string MakeOsDisplayText(const OsFacts& facts) {
  std::wstring text = VersionOf(facts) + L" (Build " + facts.build_text;
  if (!facts.release_id.empty()) text += L", Release " + facts.release_id;
  if (facts.update_build_revision != 0) text += L", UBR " + std::to_wstring(facts.update_build_revision);
  if (!facts.service_pack.empty()) text += L": " + facts.service_pack;
  return strings::to_narrow_utf8(text) + ", " + environment::platform_to_string(facts.architecture) + ")";
}

void RebuildOsFactsForTesting() {
  std::shared_ptr<const Facts> rebuilt = BuildFacts();
  const std::lock_guard<std::mutex> guard(facts_lock());
  current_facts() = std::move(rebuilt);
}

}  // namespace detail

const OsFacts& GetOsFacts() { return TheFacts().facts; }

const std::string& GetOsDisplayText() { return TheFacts().display_text; }

std::int32_t RecordArchitecture(environment::platform_kind architecture) {
  switch (architecture) {
    case environment::x86: return 1;
    case environment::x64: return 2;
    case environment::arm64: return 4;
    default: return 0;
  }
}

void FillPlatform(ostrel::proto::Platform& platform) {
  const OsFacts& facts = GetOsFacts();
  platform.set_os(ostrel::proto::Platform::OS_1);
  platform.set_version(strings::to_narrow_utf8(VersionOf(facts)));
  platform.set_build(strings::to_narrow_utf8(facts.build_text));
  // The field is closed: 0 (ia64, arm) is kept as an unknown field of the same number, as written.
  const std::int32_t architecture = RecordArchitecture(facts.architecture);
  if (ostrel::proto::Platform::Architecture_IsValid(architecture)) {
    platform.set_architecture(static_cast<ostrel::proto::Platform::Architecture>(architecture));
  } else {
    platform.clear_architecture();
    platform.mutable_unknown_fields()->append("\x28\x00", 2);
  }
  if (facts.update_build_revision != 0) platform.set_ubr(static_cast<std::int32_t>(facts.update_build_revision));
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(GetUserDefaultLCID(), name, LOCALE_NAME_MAX_LENGTH, 0) > 1) {
    platform.set_lang(strings::to_narrow_utf8(name));
  }
  platform.set_time_zone(CurrentTimeZoneMinutes());
}

}  // namespace plx::tolbin_client
