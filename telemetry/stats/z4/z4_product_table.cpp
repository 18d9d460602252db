#include "telemetry/stats/z4/z4_product_table.h"

namespace plx::stats {

namespace {

using branding::Brand;
using branding::Product;

constexpr wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

struct Row {
  std::int32_t id;
  Z4Product product;
};

constexpr Row kProducts[] = {
    {9, {Product::av, Brand::dorad, L"Dorad Antivirus"}},
    {10, {Product::av, Brand::dorad, L"Dorad Business Antivirus"}},
    {11, {Product::av, Brand::xal, L"Xal Antivirus"}},
    {12, {Product::av, Brand::xal, L"Xal Business Antivirus"}},
    {13, {Product::vpn, Brand::dorad, L"Dorad VPN"}},
    {14, {Product::zyrd, Brand::dorad, L"Dorad Driver Updater"}},
    {15, {Product::zolt_legacy, Brand::dorad, L"Dorad Cleanup"}},
    {16, {Product::zolt, Brand::dorad, L"Dorad Cleanup Premium"}},
    {17, {Product::zwex, Brand::dorad, L"Dorad Breach Monitor"}},
    {18, {Product::zgux, Brand::dorad, L"Dorad Power Saver"}},
    {19, {Product::znolt, Brand::dorad, L"Dorad AntiTrack"}},
    {20, {Product::vpn, Brand::xal, L"Xal VPN"}},
    {21, {Product::zyrd, Brand::xal, L"Xal Driver Updater"}},
    {22, {Product::zolt_legacy, Brand::xal, L"Xal Cleanup"}},
    {23, {Product::zolt, Brand::xal, L"Xal TuneUp"}},
    {24, {Product::zwex, Brand::xal, L"Xal Breach Monitor"}},
    {25, {Product::zgux, Brand::xal, L"Xal Power Saver"}},
    {26, {Product::znolt, Brand::xal, L"Xal AntiTrack"}},
    {31, {Product::znolt, Brand::pelmor, L"Pelmor AntiTrack"}},
};

const wchar_t* ProductKey(Product family, Brand brand) {
  switch (family) {
    case Product::av:
      return L"Dorad";
    case Product::vpn:
      return brand == Brand::xal ? L"SecureLine VPN" : L"VPN";
    case Product::zolt_legacy:
      return L"Cleanup";
    case Product::zolt:
      return L"TuneUp";
    case Product::zgux:
      return L"Power Saver";
    case Product::zwex:
      return L"Breach Monitor";
    case Product::znolt:
      return L"AntiTrack";
    case Product::zyrd:
      return L"Driver Updater";
    default:
      return nullptr;
  }
}

// Families with an uninstall name for brands 1 and 2 (and 4 for anti-tracking); the PC cleanup has none.
const wchar_t* UninstallName(Product family, Brand brand) {
  const bool main = brand == Brand::dorad, second = brand == Brand::xal;
  switch (family) {
    case Product::av:
      return main ? L"Dorad Antivirus" : second ? L"Xal Antivirus" : nullptr;
    case Product::vpn:
      return main ? L"Dorad VPN" : second ? L"Xal VPN" : nullptr;
    case Product::zolt:
      return main ? L"Dorad Cleanup Premium" : second ? L"Xal TuneUp" : nullptr;
    case Product::zgux:
      return main ? L"Dorad Power Saver" : second ? L"Xal Power Saver" : nullptr;
    case Product::zwex:
      return main ? L"Dorad Breach Monitor" : second ? L"Xal Breach Monitor" : nullptr;
    case Product::zyrd:
      return main ? L"Dorad Driver Updater" : second ? L"Xal Driver Updater" : nullptr;
    case Product::znolt:
      return main ? L"Dorad AntiTrack" : second ? L"Xal AntiTrack" : brand == Brand::pelmor ? L"Pelmor AntiTrack" : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<Z4Product> Z4ProductTable(std::int32_t issue_id) {
  for (const Row& row : kProducts) {
    if (row.id == issue_id) return row.product;
  }
  return std::nullopt;
}

std::wstring Z4InstallKeyPath(Product family, Brand brand) {
  if (family == Product::znolt && brand == Brand::pelmor) return L"Software\\Pelmor\\AntiTrack\\Settings";
  const wchar_t* product = ProductKey(family, brand);
  if (!product) return {};
  return std::wstring(L"Software\\") + (brand == Brand::xal ? L"XAL" : L"Dorad Software") + L"\\" + product;
}

std::wstring Z4UninstallKeyPath(Product family, Brand brand) {
  const wchar_t* name = UninstallName(family, brand);
  return name ? std::wstring(kUninstallKey) + L"\\" + name : std::wstring(kUninstallKey);
}

std::wstring Z4ServiceName(Product family, Brand brand) {
  const bool main = brand == Brand::dorad, second = brand == Brand::xal;
  switch (family) {
    case Product::av:
      return main ? L"DoradSvc" : second ? L"XalSvc" : L"";
    case Product::vpn:
      return main ? L"DoradVpnSvc" : second ? L"XalVpnSvc" : L"";
    case Product::zolt:
      return main ? L"DoradTuneUpSvc" : second ? L"XalTuneUpSvc" : L"";
    case Product::zwex:
      return main ? L"DoradBreachSvc" : second ? L"XalBreachSvc" : L"";
    case Product::zyrd:
      return main ? L"DoradDriverSvc" : second ? L"XalDriverSvc" : L"";
    case Product::zgux:
      return main || second ? L"PowerSaverSvc" : L"";
    case Product::znolt:
      return main ? L"DoradAntiTrackSvc" : second ? L"XalAntiTrackSvc" : brand == Brand::pelmor ? L"PelmorAntiTrackSvc" : L"";
    default:
      return L"";
  }
}

}  // namespace plx::stats
