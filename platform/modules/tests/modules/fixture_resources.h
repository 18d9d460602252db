// The resource set of the test library AcsCore.dll (core_resources.json), as expected values and as
// resources for PE fixtures, so that ELF modules and PE files are checked against the same facts.
// Constants and pure functions; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "tools/rc/resource_writer.h"

namespace plx::testing {

inline constexpr const char k_payload[] = "PAYLOAD:0123456789";
inline constexpr DWORD k_file_version_ms = (4u << 16) | 12u;
inline constexpr DWORD k_file_version_ls = (305u << 16) | 7u;
inline constexpr DWORD k_product_version_ms = (4u << 16) | 12u;
inline const std::wstring k_product_name = L"Acs Core \U0001D11E";
inline const std::wstring k_description = L"Core module \U0001F600";
inline const std::wstring k_string_2 = L"Clef \U0001D11E here";

// The same resources, built with the writer the resource compiler uses.
inline std::vector<rc::resource> fixture_resources() {
  using rc::resource_id;
  using rc::utf8_to_utf16;
  rc::version_info v;
  const std::uint16_t fv[4] = {4, 12, 305, 7}, pv[4] = {4, 12, 0, 0};
  std::copy(fv, fv + 4, v.file_version);
  std::copy(pv, pv + 4, v.product_version);
  v.file_type = 2;
  v.string_tables.push_back({u"040904B0",
                             {{u"CompanyName", u"Dorad Labs"},
                              {u"ProductName", u"Acs Core \U0001D11E"},
                              {u"FileDescription", u"Core module \U0001F600"},
                              {u"FileVersion", u"4.12.305.7"}}});
  v.string_tables.push_back({u"040704B0", {{u"ProductName", u"Acs Kern"}}});
  v.translations = {{0x0409, 1200}, {0x0407, 1200}};
  std::vector<rc::resource> out;
  out.push_back({resource_id::of(rc::k_rt_version), resource_id::of(1), 0x409, rc::build_version_block(v)});
  for (auto& r : rc::build_string_tables(
           0x409, {{1, u"Hello"}, {2, u"Clef \U0001D11E here"}, {17, u"Block two"}, {18, u""}}))
    out.push_back(std::move(r));
  for (auto& r : rc::build_string_tables(0x407, {{1, u"Hallo"}})) out.push_back(std::move(r));
  const std::vector<std::uint8_t> payload(k_payload, k_payload + sizeof k_payload - 1);
  out.push_back({resource_id::of(u"PAYLOAD"), resource_id::of(101), 0x409, payload});
  out.push_back({resource_id::of(rc::k_rt_rcdata), resource_id::of(u"CONFIG"), 0, payload});
  return out;
}

}  // namespace plx::testing
