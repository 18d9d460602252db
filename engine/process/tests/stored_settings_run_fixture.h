// Fresh silent installations of the real program given a stored settings archive (/stored_settings): a release
// in C:\Sfx whose program records its folder, and the archive of the runs with a file of each kind the import
// places (INI files that become registry stores, plain files, the download proxy, the response file, the
// user's files of SDS).
//
// Threading: the test's main thread.
#pragma once

#include <map>
#include <string>

#include "engine/process/tests/release_run_fixture.h"
#include "platform/base/wide.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/registry_values.h"
#include "tests/support/settings_archive.h"

namespace plx::mervik::testing {

// The product's data folder below the machine's drive, and the profile user's folder of the product.
inline const std::string kStoredSettingsData = "ProgramData/Dorad Software/Dorad";
inline const std::string kStoredSettingsUserData = "Users/User/AppData/Local/Dorad Software/Dorad";

// The string values of the product's registry store below "properties".
inline std::map<std::wstring, std::wstring> PropertiesStore(const std::wstring& below) {
  return plx::testing::string_values(HKEY_LOCAL_MACHINE,
                                     (ProductRegistrySubkey() + L"\\properties\\" + below).c_str());
}

// The stored settings archive of these runs.
inline plx::testing::settings_archive StoredSettingsArchive() {
  plx::testing::settings_archive archive;
  for (const char* category : {"Scan_Tasks", "FileSystemShield", "AntiSpamShield", "GlobalExclusions", "Proxy",
                               "Passwords", "WebShield", "Morphisec", "SDS"}) {
    archive.category(category);
  }
  archive.file("rider5.ini", "[Common]\r\nPasswordMask=2049\r\nFromArchive=1\r\n")
      .file("FileSystemShield.ini", "[FileSystem]\r\nScanOnOpen=1\r\n")
      .file("AntiSpamShield.ini", "[Spam]\r\nLevel=3\r\n")
      .file("Spamconf\\approvedsenders", "a@example.test\r\n")
      .file("exclusions.ini", "[Paths]\r\nP1=C:\\x\r\n")
      .file("tmp_proxy.ini", "[Proxy]\r\nHost=proxy.test\r\n")
      .file("plxResp.dat", "response")
      .file("USRDIR\\datascan.json", "{\"scan\":1}")
      .file("USRDIR\\datascan_processes.json", "[]");
  return archive;
}

class StoredSettingsRun : public ReleaseRun {
 protected:
  // The release in C:\Sfx whose program records its folder, where the import finds the setup folder's proxy
  // file.
  void WriteRelease() {
    const std::string subkey = platform::to_utf8(ProductRegistrySubkey());
    WriteScriptedSfx(Version(2000), "<registry-set-value order='4'><root-key>HKEY_LOCAL_MACHINE</root-key><key>" +
                                        subkey + "</key><name>ProgramFolder</name><value-string>C:\\Program "
                                        "Files\\Dorad Software\\Dorad</value-string></registry-set-value>");
  }
};

}  // namespace plx::mervik::testing
