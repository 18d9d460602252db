// The browser data of the offer events (see browser_data.h).
#include "telemetry/installer/events/browser_data.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "system/registry/registry_functions.h"
#include "telemetry/installer/events/machine_id.h"

namespace plx::antivirus::events {

namespace {

enum class Kind { Text, Dword, Bytes };

struct Row {
  const wchar_t* key;
  const wchar_t* value;
  Kind kind;
};

#define PLX_CHROME_CLIENTS L"Software\\Google\\Update\\Clients\\{8A69D345-D564-463c-AFF1-A69D9E530F96}"
#define PLX_CHROME_STATE L"Software\\Google\\Update\\ClientState\\{8A69D345-D564-463c-AFF1-A69D9E530F96}"
#define PLX_TOOLBAR_STATE L"Software\\Google\\Update\\ClientState\\{F69EABDD-A4BB-4555-BE7E-1EA5F59BBA24}"
#define PLX_RLZ L"Software\\Google\\Common\\Rlz\\"
#define PLX_EXT_SETTINGS L"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\"
#define PLX_EXT_A L"{2318C2B1-4965-11D4-9B18-009027A5CD4F}"
#define PLX_EXT_B L"{AA58ED58-01DD-4D91-8333-CF10577473F7}"
#define PLX_RLZ_EVENTS(key) \
  {key, L"C1F", Kind::Dword}, {key, L"C1S", Kind::Dword}, {key, L"C1I", Kind::Dword}, {key, L"C2I", Kind::Dword}, \
      {key, L"C2F", Kind::Dword}, {key, L"C7F", Kind::Dword}, { key, L"C7I", Kind::Dword }

// 68 rows, in the order they are read.
constexpr Row kRows[] = {
    {PLX_CHROME_CLIENTS, L"pv", Kind::Text},
    {PLX_CHROME_STATE, L"brand", Kind::Text},
    {PLX_RLZ L"StatefulEvents\\C", L"C1F", Kind::Dword},
    {PLX_RLZ L"Events\\C", L"C1F", Kind::Dword},
    {PLX_CHROME_STATE, L"lastrun", Kind::Text},
    {PLX_CHROME_STATE, L"RelaunchAllowedAfter", Kind::Dword},
    {PLX_RLZ L"Events\\C", L"C1S", Kind::Dword},
    {PLX_RLZ L"Events\\C", L"C1I", Kind::Dword},
    {PLX_RLZ L"Events\\C", L"C2I", Kind::Dword},
    {PLX_RLZ L"Events\\C", L"C2F", Kind::Dword},
    {PLX_RLZ L"Events\\C", L"C7F", Kind::Dword},
    {PLX_RLZ L"Events\\C", L"C7I", Kind::Dword},
    {PLX_RLZ L"Events\\T", L"T4F", Kind::Dword},
    {PLX_RLZ L"Events\\T", L"T4I", Kind::Dword},
    {PLX_RLZ L"StatefulEvents\\C", L"C1S", Kind::Dword},
    {PLX_RLZ L"StatefulEvents\\C", L"C1I", Kind::Dword},
    {PLX_RLZ L"StatefulEvents\\C", L"C2I", Kind::Dword},
    {PLX_RLZ L"StatefulEvents\\C", L"C2F", Kind::Dword},
    {PLX_RLZ L"StatefulEvents\\C", L"C7F", Kind::Dword},
    {PLX_RLZ L"StatefulEvents\\C", L"C7I", Kind::Dword},
    {PLX_RLZ L"StatefulEvents\\T", L"T4F", Kind::Dword},
    {PLX_RLZ L"StatefulEvents\\T", L"T4I", Kind::Dword},
    {L"Software\\Google\\Google Toolbar\\GoogleUpdate", L"InstallTimeStamp", Kind::Dword},
    {PLX_TOOLBAR_STATE, L"brand", Kind::Text},
    {PLX_TOOLBAR_STATE, L"InstallTime", Kind::Dword},
    {PLX_TOOLBAR_STATE, L"lastrun", Kind::Text},
    {PLX_TOOLBAR_STATE, L"pv", Kind::Text},
    {PLX_CHROME_STATE, L"brand", Kind::Text},
    {PLX_CHROME_STATE, L"InstallTime", Kind::Dword},
    {PLX_CHROME_STATE, L"lastrun", Kind::Text},
    {PLX_CHROME_STATE, L"pv", Kind::Text},
    PLX_RLZ_EVENTS(PLX_RLZ L"Events\\_PXCA\\C"),
    PLX_RLZ_EVENTS(PLX_RLZ L"Events\\_PXCB\\C"),
    PLX_RLZ_EVENTS(PLX_RLZ L"StatefulEvents\\_PXCA\\C"),
    PLX_RLZ_EVENTS(PLX_RLZ L"StatefulEvents\\_PXCB\\C"),
    {L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice", L"Progid", Kind::Text},
    {L"Software\\Microsoft\\Internet Explorer\\Main", L"Enable Browser Extensions", Kind::Text},
    {L"SOFTWARE\\Microsoft\\Internet Explorer", L"Version", Kind::Text},
    {PLX_EXT_SETTINGS PLX_EXT_A, L"Flags", Kind::Dword},
    {PLX_EXT_SETTINGS PLX_EXT_A, L"NewInstallPromptCount", Kind::Dword},
    {PLX_EXT_SETTINGS PLX_EXT_B, L"Flags", Kind::Dword},
    {PLX_EXT_SETTINGS PLX_EXT_B, L"NewInstallPromptCount", Kind::Dword},
    {L"Software\\Microsoft\\Internet Explorer\\Approved Extensions", PLX_EXT_A, Kind::Bytes},
    {L"Software\\Microsoft\\Internet Explorer\\Approved Extensions", PLX_EXT_B, Kind::Bytes},
};
static_assert(sizeof kRows / sizeof kRows[0] == 68);

constexpr const wchar_t* kReactivationKey = PLX_CHROME_STATE;
constexpr const wchar_t* kReactivationValuesKey = PLX_CHROME_STATE L"\\reactivation";

// The root's number in Offers_RegistryData: 2 the local machine, 1 the current user.
void ReadRow(Offers& message, HKEY root, int hive, const Row& row) {
  Offers_RegistryData entry;
  switch (row.kind) {
    case Kind::Text: {
      std::wstring text;
      if (!registry::get_string(root, row.key, row.value, text)) return;
      entry.set_string_value(platform::to_utf8(text));
      break;
    }
    case Kind::Dword: {
      DWORD number = 0;
      if (!registry::get_dword(root, row.key, row.value, number)) return;
      entry.set_dword_value(number);
      break;
    }
    case Kind::Bytes: {
      std::vector<BYTE> bytes;
      if (!registry::query_raw(root, row.key, row.value, bytes, nullptr, 0)) return;
      entry.set_binary_value(bytes.data(), bytes.size());
      break;
    }
  }
  entry.set_hive(static_cast<Offers_RegistryData::Hive>(hive));
  entry.set_key(platform::to_utf8(row.key));
  entry.set_value_name(platform::to_utf8(row.value));
  *message.add_registry_data() = std::move(entry);
}

// The 32-bit view first, then the 64-bit one.
template <class Read>
bool InEitherView(Read read) {
  return read(KEY_WOW64_32KEY) || read(KEY_WOW64_64KEY);
}

}  // namespace

void CollectBrowserData(Offers& message) {
  for (const Row& row : kRows) {
    ReadRow(message, HKEY_LOCAL_MACHINE, 2, row);
    ReadRow(message, HKEY_CURRENT_USER, 1, row);
  }
  std::wstring brand;
  if (InEitherView([&](REGSAM view) {
        return registry::get_string(HKEY_CURRENT_USER, kReactivationKey, L"reactivationbrand", brand, view);
      })) {
    message.set_reactivation_brand(platform::to_utf8(brand));
    std::uint64_t value = 0;
    if (InEitherView([&](REGSAM view) {
          return registry::get_qword(HKEY_CURRENT_USER, kReactivationValuesKey, brand.c_str(), value, view);
        })) {
      message.set_reactivation_value(static_cast<std::int64_t>(value));
    }
  }
  std::wstring sid;
  DWORD serial = 0;
  GetMachineIdSources(sid, serial);
  std::string machine_id;
  MakeMachineId(sid, serial, machine_id);
  message.set_machine_id(machine_id);
}

}  // namespace plx::antivirus::events
