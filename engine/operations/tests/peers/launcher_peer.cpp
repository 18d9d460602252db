// The engine at the end of a process chain: records its install tree through the process object, with the
// settings module in local mode over C:\Data, and writes the two settings it wrote to "C:\result.txt"
// (install tree, a line feed, original launcher or "<none>"). Exit code 0.
#include <string>

#include "base/files/operations/file_content.h"
#include "engine/process/mervik_process.h"
#include "engine/process/settings/setting_reads.h"
#include "platform/base/wide.h"
#include "script/tests/local_settings.h"

int wmain(int, wchar_t**) {
  plx::settings::Config config;
  plx::repository::testing::UseLocalSettings(config, L"C:\\Data", L"C:\\Defs");
  {
    plx::mervik::MervikProcess process;
    process.RecordInstallTree();
  }
  using plx::mervik::ReadStringSetting;
  const std::string text =
      plx::platform::to_utf8(ReadStringSetting(L"pxcfg://settings/Common/InstallTree").value_or(L"<none>") + L"\n" +
                             ReadStringSetting(L"pxcfg://settings/Common/OriginalLauncher").value_or(L"<none>"));
  plx::files::set_file_content(L"C:\\result.txt", text.data(), text.size(), plx::files::content_create_always);
  return 0;
}
