// The remote-configuration downloader's callbacks: the service data fetched on a helper thread, and the
// request message filled from the setup data store and the machine (see engine/process/dispatch/corvil_downloader.h).
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "base/environment/os_version.h"
#include "base/log/front_end.h"
#include "engine/gui/setup_gui_notify.h"
#include "engine/operations/operation_helpers.h"
#include "engine/process/dispatch/corvil_downloader.h"
#include "engine/state/mervik_state.h"
#include "offers/local_storage.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "services/connector/dorad_connector.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::uint32_t kNoServiceConnection = 0x7FFF0011;
constexpr std::uint32_t kServiceTimedOut = 735;
constexpr DWORD kServiceWaitMs = 30000;
constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

// What the helper thread and the callback share. A thread that is given up keeps it alive on its own, so
// that what it writes late lands here and never in a downloader that may be gone.
struct ServiceCall {
  services::DoradConnector::DataEntry entry;
  std::string text;
};

// The thread holds a connector reference of its own until its call returns: a given-up call still runs in
// the client library, which the connector's last release would unload.
DWORD WINAPI IpmThread(LPVOID parameter) {
  const std::unique_ptr<std::shared_ptr<ServiceCall>> owner(static_cast<std::shared_ptr<ServiceCall>*>(parameter));
  ServiceCall& call = **owner;
  std::wstring output;
  const std::uint32_t result = call.entry ? call.entry(output) : 1;
  call.entry = nullptr;
  if (result == 0) {
    call.text = platform::to_utf8(output);
    log::Notice(kSite, "CorvilDownloader::IpmThread call was successfull ({})", call.text);
  } else {
    log::Warning(kSite, "CorvilDownloader::IpmThread call has failed with code {}", result);
  }
  services::DoradConnector::Release();
  return result;
}

// Days since the installation time the settings hold (seconds since 1970); 0 when unknown or not past.
std::int64_t InstallationAgeDays(ISetupGuiNotify* notify) {
  wchar_t buffer[101] = L"0";
  if (notify && notify->SgnGetString(nullptr, L"pxcfg://settings/Common/InstallTime", buffer, 100) != 0) {
    buffer[0] = L'0', buffer[1] = L'\0';
  }
  buffer[100] = L'\0';
  std::uint64_t installed = 0;
  for (const wchar_t* c = buffer; *c >= L'0' && *c <= L'9'; ++c) {
    if (installed > (UINT64_MAX - 9) / 10) return 0;
    installed = installed * 10 + static_cast<std::uint64_t>(*c - L'0');
  }
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  if (installed == 0 || installed >= now) return 0;
  return static_cast<std::int64_t>((now - installed) / 86400);
}

}  // namespace

std::int32_t CorvilDownloader::ServiceDataCallback(void* context, std::string& text) {
  auto& self = *static_cast<CorvilDownloader*>(context);
  self.connector_ = services::DoradConnector::Create(self.state_.mSymbols.ExpandPath(L"%ROPATH%"),
                                                     self.state_.mSymbols.ExpandPath(L"%RWPATH%"), 3);
  if (!self.connector_) return static_cast<std::int32_t>(kNoServiceConnection);
  self.service_text_.clear();
  const auto call = std::make_shared<ServiceCall>();
  call->entry = self.connector_->GetDataEntry();
  auto* argument = new std::shared_ptr<ServiceCall>(call);
  std::uint32_t result = 0;
  // The thread's own reference (an existing connector is referenced again).
  services::DoradConnector::Create(self.state_.mSymbols.ExpandPath(L"%ROPATH%"),
                                   self.state_.mSymbols.ExpandPath(L"%RWPATH%"), 3);
  if (const HANDLE thread = CreateThread(nullptr, 0, &IpmThread, argument, 0, nullptr)) {
    if (WaitForSingleObject(thread, kServiceWaitMs) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeThread(thread, &code);
      result = code;
      self.service_text_ = call->text;
      text = self.service_text_;
    } else {
      log::Warning(kSite, "The service did not answer within {} ms.", kServiceWaitMs);
      result = kServiceTimedOut;
    }
    CloseHandle(thread);
  } else {
    result = GetLastError();
    delete argument;
    services::DoradConnector::Release();
  }
  self.connector_->Release();
  self.connector_ = nullptr;
  return static_cast<std::int32_t>(result);
}

std::int32_t CorvilDownloader::ClientParametersCallback(void* context, com::dorad::ipm::ClientParameters& message) {
  const LocalStorage* store = static_cast<CorvilDownloader*>(context)->store_;
  if (!store) return 0;
  // Unsigned widening: an unknown edition or version (-1) travels as 4294967295.
  const auto wide = [](std::uint32_t value) { return static_cast<std::int64_t>(value); };
  const std::uint32_t version = store->install_type == 1 ? store->latest_program_version : store->installed_version;
  const bool known = version != kUnknown;
  const bool long_major = (version & 0x80000000u) != 0;

  message.set_product(wide(static_cast<std::uint32_t>(ProductTypeToProductCode(static_cast<std::uint32_t>(store->edition)))));
  if (!store->sub_edition.empty()) message.add_activeproducts(platform::to_utf8(store->sub_edition));
  message.set_productversionprimary(wide(!known ? kUnknown : long_major ? (version >> 16) & 0x7FFF : version >> 24));
  message.set_productversionsecondary(wide(!known ? kUnknown : long_major ? 0 : (version >> 16) & 0xFF));
  message.set_productbuildnumber(wide(!known ? kUnknown : version & 0xFFFF));
  message.add_buildname(platform::to_utf8(store->cookie));
  message.set_installationage(InstallationAgeDays(store->notify));
  message.add_osversion(static_cast<std::int32_t>(environment::os_version::get_major_version()));
  message.add_osversion(static_cast<std::int32_t>(environment::os_version::get_minor_version()));
  message.set_updaterepoid(platform::to_utf8(store->repository_id));
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  if (GlobalMemoryStatusEx(&memory)) message.set_ramsize(std::to_string(memory.ullTotalPhys >> 20));
  if (!store->installation_guid.empty()) message.set_hardwareguid(platform::to_utf8(store->installation_guid));
  message.set_midex(GetMidexHex());
  return 0;
}

}  // namespace plx::mervik
