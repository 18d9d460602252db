#include "script/filtering/fw_helper.h"

#include <cstdarg>
#include <cwchar>
#include <string>
#include <vector>

#include "base/log/front_end.h"
#include "platform/com/com.h"
#include "platform/network/firewall/network_wfp.h"

namespace plx::repository::FwHelper {

namespace {

log::LogSite Site(int line) { return log::LogSite("FwHelper", "A7C3E912", line); }

// A printf-style message ("%u" numbers, "%S" wide texts) logged at `level`.
void FwLog(int level, int line, const wchar_t* format, ...) {
  std::wstring form(format);
  for (std::size_t at = 0; (at = form.find(L"%S", at)) != std::wstring::npos; at += 3) form.replace(at, 2, L"%ls");
  std::vector<wchar_t> text(1024);
  va_list arguments;
  va_start(arguments, format);
  std::vswprintf(text.data(), text.size(), form.c_str(), arguments);
  va_end(arguments);
  log::WriteFormatted(level, Site(line), L"{}", std::wstring(text.data()));
}

GUID Guid(const wchar_t* text) {
  GUID g{};
  CLSIDFromString(text, &g);
  return g;
}

const struct {
  const wchar_t* key;
  const wchar_t* name;
} kProviders[] = {{L"{08C1E7E7-4E47-4D05-BE1F-E72415D480F1}", L"Dorad"},
                  {L"{A5CED273-34F6-4CC5-8A30-7426F25B0881}", L"Xal"}};

const wchar_t* const kLayers[] = {
    // The first group.
    L"{D4220BD3-62CE-4F08-AE88-B56E8526DF50}", L"{94C44912-9D6F-4EBF-B995-05AB8A088D1B}",
    L"{EFFB7EDB-0055-4F9A-A231-4FF8131AD191}", L"{694673BC-D6DB-4870-ADEE-0ACDBDB7F4B2}",
    // The second.
    L"{1247D66D-0B60-4A15-8D44-7155D0F53A0C}", L"{55A650E1-5F0A-4ECA-A653-88F53B26AA8C}",
    L"{0B5812A2-C3FF-4ECA-B88D-C79E20AC6322}", L"{CBC998BB-C51F-4C1A-BB4F-9775FCACAB2F}",
    L"{88BB5DAD-76D7-4227-9C71-DF0A3ED7BE7E}", L"{7AC9DE24-17DD-4814-B4BD-A9FBC95A321B}",
    L"{371DFADA-9F26-45FD-B4EB-C29EB212893F}", L"{60703B07-63C8-48E9-ADA3-12B1AF40A617}",
    L"{D632A801-F5BA-4AD6-96E3-607017D9836A}", L"{C97BC3B8-C9A3-4E33-8695-8E17AAD4DE09}",
    L"{9EEAA99B-BD22-4227-919F-0073C63357B1}", L"{89455B97-DBE1-453F-A224-13DA895AF396}",
    L"{AF80470A-5596-4C13-9992-539E6FE57967}", L"{7021D2B3-DFA4-406E-AFEB-6AFAF7E70EFD}",
    L"{146AE4A9-A1D2-4D43-A31A-4C42682B8E4F}", L"{46928636-BBCA-4B76-941D-0FA7F5D7D372}",
    L"{B4766427-E2A2-467A-BD7E-DBCD1BD85A09}", L"{BB536CCD-4755-4BA9-9FF7-F9EDF8699C7B}",
    L"{1E5C9FAE-8A84-4135-A331-950B54229ECD}", L"{A3B3AB6B-3564-488C-9117-F34E82142763}",
    // The third.
    L"{C86FD1BF-21CD-497E-A0BB-17425C885C58}", L"{F52032CB-991C-46E7-971D-2601459A91CA}",
    L"{74365CCE-CCB0-401A-BFC1-B89934AD7E15}", L"{F4E5CE80-EDCC-4E13-8A2F-B91454BB057B}",
    L"{C38D57D1-05A7-4C33-904F-7FBCEEE60E82}", L"{4A72393B-319F-44BC-84C3-BA54DCB3B6B4}",
    L"{E1CD9FE7-F4B5-4273-96C0-592E487B8650}", L"{A3B42C97-9F04-4672-B87E-CEE9C483257F}",
    L"{5926DFC8-E3CF-4426-A283-DC393F5D0F9D}", L"{634A869F-FC23-4B90-B0C1-BF620A36AE6F}",
    L"{09E61AEA-D214-46E2-9B21-B26B0B2F28C8}", L"{E1735BDE-013F-4655-B351-A49E15762DF0}",
};

// The enumerate-and-delete loop the three kinds share: one entry at a time until none comes back.
template <class Entry, class EnumFn, class DeleteFn, class KeyOf>
DWORD DeleteAll(HANDLE engine, HANDLE enumeration, EnumFn next, DeleteFn erase, KeyOf key_of, const wchar_t* kind,
                const wchar_t* what, unsigned& counter) {
  DWORD result = 0;
  for (;;) {
    Entry** entries = nullptr;
    UINT32 returned = 0;
    result = next(engine, enumeration, 1, &entries, &returned);
    if (result != 0) {
      FwLog(log::level::error, __LINE__, L"Remove_%S: Fwpm%SEnum0 failed [%u]", kind, what, result);
      break;
    }
    if (!entries) break;
    if (returned == 1) {
      result = erase(engine, &key_of(*entries[0]));
      if (result != 0) {
        FwLog(log::level::error, __LINE__, L"Remove_%S: Fwpm%SDeleteByKey0 failed [%u]", kind, what, result);
      } else {
        FwLog(log::level::info, __LINE__, L"Removing the %S \"%S\"", what,
              entries[0]->displayData.name ? entries[0]->displayData.name : L"");
        ++counter;
      }
    }
    FwpmFreeMemory0(reinterpret_cast<void**>(&entries));
    if (returned != 1) break;
  }
  return result;
}

DWORD Remove_Filters(HANDLE engine, GUID provider, GUID layer, unsigned& counter) {
  FWPM_FILTER_ENUM_TEMPLATE0 t{};
  t.providerKey = &provider;
  t.layerKey = layer;
  t.enumType = FWP_FILTER_ENUM_OVERLAPPING;
  t.flags = FWP_FILTER_ENUM_FLAG_INCLUDE_BOOTTIME;
  t.actionMask = 0xFFFFFFFF;
  HANDLE enumeration = nullptr;
  DWORD result = FwpmFilterCreateEnumHandle0(engine, &t, &enumeration);
  if (result == FWP_E_LAYER_NOT_FOUND) {
    FwLog(log::level::debug, __LINE__, L"Remove_Filters: There are no filters present");
    return result;
  }
  if (result != 0) {
    FwLog(log::level::error, __LINE__, L"Remove_Filters: FwpmFilterCreateEnumHandle0 failed [%u]", result);
    return result;
  }
  result = DeleteAll<FWPM_FILTER0>(engine, enumeration, FwpmFilterEnum0, FwpmFilterDeleteByKey0,
                                   [](FWPM_FILTER0& f) -> GUID& { return f.filterKey; }, L"Filters", L"Filter", counter);
  FwpmFilterDestroyEnumHandle0(engine, enumeration);
  return result;
}

DWORD Remove_Callouts(HANDLE engine, GUID provider, GUID layer, unsigned& counter) {
  FWPM_CALLOUT_ENUM_TEMPLATE0 t{&provider, layer};
  HANDLE enumeration = nullptr;
  DWORD result = FwpmCalloutCreateEnumHandle0(engine, &t, &enumeration);
  if (result != 0) {
    FwLog(log::level::error, __LINE__, L"Remove_Callouts: FwpmCalloutCreateEnumHandle0 failed [%u]", result);
    return result;
  }
  result = DeleteAll<FWPM_CALLOUT0>(engine, enumeration, FwpmCalloutEnum0, FwpmCalloutDeleteByKey0,
                                    [](FWPM_CALLOUT0& c) -> GUID& { return c.calloutKey; }, L"Callouts", L"Callout",
                                    counter);
  FwpmCalloutDestroyEnumHandle0(engine, enumeration);
  return result;
}

DWORD Remove_SubLayers(HANDLE engine, GUID provider, unsigned& counter) {
  FWPM_SUBLAYER_ENUM_TEMPLATE0 t{&provider};
  HANDLE enumeration = nullptr;
  DWORD result = FwpmSubLayerCreateEnumHandle0(engine, &t, &enumeration);
  if (result != 0) {
    FwLog(log::level::error, __LINE__, L"Remove_SubLayers: FwpmSubLayerCreateEnumHandle0 failed [%u]", result);
    return result;
  }
  result = DeleteAll<FWPM_SUBLAYER0>(engine, enumeration, FwpmSubLayerEnum0, FwpmSubLayerDeleteByKey0,
                                     [](FWPM_SUBLAYER0& l) -> GUID& { return l.subLayerKey; }, L"SubLayers",
                                     L"SubLayer", counter);
  FwpmSubLayerDestroyEnumHandle0(engine, enumeration);
  return result;
}

}  // namespace

std::uint32_t RemoveProductWfpObjects() {
  FWPM_SESSION0 session{};
  HANDLE engine = nullptr;
  DWORD result = FwpmEngineOpen0(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &engine);
  if (result != 0) {
    FwLog(log::level::error, __LINE__, L"FwpmEngineOpen0 failed [%u]", result);
    return result;
  }
  result = FwpmTransactionBegin0(engine, 0);
  if (result != 0) {
    FwLog(log::level::error, __LINE__, L"FwpmTransactionBegin0 failed [%u]", result);
    FwpmEngineClose0(engine);
    return result;
  }
  unsigned counter = 0;
  const GUID first = Guid(kProviders[0].key), second = Guid(kProviders[1].key);
  for (const wchar_t* layer_text : kLayers) {
    const GUID layer = Guid(layer_text);
    Remove_Filters(engine, first, layer, counter);
    Remove_Filters(engine, second, layer, counter);
    Remove_Callouts(engine, first, layer, counter);
    Remove_Callouts(engine, second, layer, counter);
  }
  Remove_SubLayers(engine, first, counter);
  Remove_SubLayers(engine, second, counter);
  for (const auto& p : kProviders) {
    const GUID key = Guid(p.key);
    if (FwpmProviderDeleteByKey0(engine, &key) == 0) {
      FwLog(log::level::info, __LINE__, L"Removing the Provider \"%S\"", p.name);
    }
  }
  result = FwpmTransactionCommit0(engine);
  if (result != 0) {
    FwLog(log::level::error, __LINE__, L"FwpmTransactionCommit0 failed [%u]", result);
    FwpmTransactionAbort0(engine);
    // The session is not left open after a failed commit.
    FwpmEngineClose0(engine);
    return result;
  }
  result = FwpmEngineClose0(engine);
  if (result != 0) FwLog(log::level::error, __LINE__, L"FwpmEngineClose0 failed [%u]", result);
  return result;
}

}  // namespace plx::repository::FwHelper
