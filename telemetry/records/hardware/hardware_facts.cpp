#include "telemetry/records/hardware/hardware_facts.h"

#include <mutex>

#include <fmt/format.h>

#include "base/root/root_init.h"
#include "base/root/root_state.h"
#include "plx/framework/gpb/tolbin/device_info.pb.h"
#include "platform/windows.h"
#include "system/hardware/smbios_reader.h"
#include "telemetry/client/client_log.h"

namespace plx::tolbin_client {

namespace {

namespace device = com::dorad::analytics::proto::blob::deviceinfo;

// The operating system's core and logical-processor counts, detected on first need.
void DetectProcessors() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (root::CoreCount != 0) return;
    // The dynamic-imports level counts the processors when it starts.
    if (root::InitDynamicImports(1) == 0) root::ReleaseDynamicImports();
  });
}

void FillFirmwareFacts(device::HardwareInfo& info, std::int32_t& cores, std::int32_t& threads) {
  const systools::SmbiosReader smbios;
  if (smbios.major_version == 0 && smbios.minor_version == 0) {
    ClientLog().warning() << "Cannot read SMBIOS info";
    return;
  }
  info.set_device_model(smbios.system_product_name);
  info.set_brand(smbios.system_manufacturer);
  info.set_bios_install_date(smbios.bios_release_date / 10000000);
  info.set_manufacturer(smbios.board_manufacturer);
  if (smbios.processors.empty()) {
    ClientLog().warning() << "There is no CPU info in SMBIOS table";
    return;
  }
  const auto& first = smbios.processors.front();
  // The prefix is the historic one, whoever made the processor.
  info.set_cpu(fmt::format("Intel {:x}", static_cast<std::uint32_t>(first.id)));
  info.set_cpu_name(first.version);
  info.set_cpu_frequency(first.maximum_speed);
  for (const auto& p : smbios.processors) {
    cores += p.core_count;
    threads += p.thread_count;
  }
}

}  // namespace

std::shared_ptr<ITolbinEvent> MakeHardwareFactsEvent() {
  device::HardwareInfo info;
  std::int32_t cores = 0, threads = 0;
  FillFirmwareFacts(info, cores, threads);
  if (cores == 0 || threads == 0) DetectProcessors();
  info.set_cpu_physical_count(cores != 0 ? cores : static_cast<std::int32_t>(root::CoreCount));
  info.set_cpu_virtual_count(threads != 0 ? threads : static_cast<std::int32_t>(root::LogicalProcessorCount));

  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory)) info.set_ram(static_cast<std::int32_t>(memory.ullTotalPhys >> 20));
  info.set_screen_width(GetSystemMetrics(SM_CXSCREEN));
  info.set_screen_height(GetSystemMetrics(SM_CYSCREEN));

  auto event = std::make_shared<TolbinEvent>();
  event->SetType({28, 1});
  Blob blob(info.ByteSizeLong());
  info.SerializeToArray(blob.data(), static_cast<int>(blob.size()));
  event->SetBlob(1, std::move(blob));
  return event;
}

}  // namespace plx::tolbin_client
