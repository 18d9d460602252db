// The offer model and its file "Offers.ini" (see product_manager.h).
#include "offers/product_manager.h"

#include <cerrno>
#include <cwchar>
#include <limits>
#include <optional>

#include "base/files/paths/path_names.h"
#include "base/ini/ini_file.h"
#include "framework/exceptions/exceptions.h"

namespace plx::offering {

namespace {

// A whole decimal number of the file, or nothing. Unsigned values are read into the same 32 bits, so "-1" and
// "4294967295" are one value.
std::optional<std::int64_t> Number(const OfferSection& values, const wchar_t* key) {
  const auto found = values.find(key);
  if (found == values.end() || found->second.empty()) return std::nullopt;
  const wchar_t* text = found->second.c_str();
  wchar_t* end = nullptr;
  errno = 0;
  const long long value = std::wcstoll(text, &end, 10);
  if (errno != 0 || *end != L'\0' || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return value;
}

std::int32_t Int32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

bool Flag(const OfferSection& values, const wchar_t* key) { return Number(values, key).value_or(0) != 0; }

std::int32_t NumberOr(const OfferSection& values, const wchar_t* key, bool read, std::int32_t otherwise) {
  const std::optional<std::int64_t> value = read ? Number(values, key) : std::nullopt;
  return value ? Int32(*value) : otherwise;
}

std::wstring Signed(std::int32_t value) { return std::to_wstring(value); }
std::wstring Unsigned(std::int32_t value) {
  // -1 is written as "-1", which reads back into the same 32 bits as its unsigned form.
  return value == -1 ? L"-1" : std::to_wstring(static_cast<std::uint32_t>(value));
}
std::wstring Bit(bool value) { return value ? L"1" : L"0"; }

}  // namespace

OfferSection Product::SaveToMap() const {
  OfferSection values;
  values[L"OfferType"] = Signed(id_);
  values[L"ProductChecked"] = Bit(check_ran);
  values[L"ProductOffered"] = Bit(offered || try_offer);
  if (offered || try_offer) values[L"TryOffer"] = Bit(try_offer);
  values[L"ProductInstallTried"] = Bit(install_tried);
  values[L"BrandCode"] = GetBrandCode();
  values[L"OfferReasons"] = check_ran ? Unsigned(reasons) : L"-1";
  values[L"InstallReturn"] = install_tried ? Unsigned(install_return) : L"-1";
  values[L"OfferResult"] = offered || try_offer ? Signed(state) : L"-1";
  if (!additional_arguments.empty()) values[L"AdditionalArguments"] = additional_arguments;
  return values;
}

OfferSection RemoteOffer::SaveToMap() const {
  OfferSection values;
  values[L"ProductOffered"] = Bit(offered);
  values[L"OfferResult"] = Signed(offer_result);
  values[L"ProductInstallTried"] = Bit(install_tried);
  values[L"InstallReturn"] = install_tried ? Unsigned(install_return) : L"-1";
  values[L"Url"] = url;
  values[L"ProductId"] = Signed(product_id);
  return values;
}

bool Product::LoadFromMap(const OfferSection& values) {
  const std::optional<std::int64_t> type = Number(values, L"OfferType");
  if (!type || Int32(*type) != id_) return false;
  check_ran = Flag(values, L"ProductChecked");
  offered = Flag(values, L"ProductOffered");
  try_offer = false;
  if (offered && Flag(values, L"TryOffer")) {
    offered = false;
    try_offer = true;
  }
  install_tried = Flag(values, L"ProductInstallTried");
  const auto brand = values.find(L"BrandCode");
  brand_code = brand == values.end() ? std::wstring() : brand->second;
  reasons = NumberOr(values, L"OfferReasons", offered || try_offer, -1);
  install_return = NumberOr(values, L"InstallReturn", install_tried, -1);
  state = NumberOr(values, L"OfferResult", offered || try_offer, -1);
  const auto arguments = values.find(L"AdditionalArguments");
  additional_arguments = arguments == values.end() ? std::wstring() : arguments->second;
  return true;
}

bool RemoteOffer::LoadFromMap(const OfferSection& values) {
  offered = Flag(values, L"ProductOffered");
  offer_result = NumberOr(values, L"OfferResult", offered, -1);
  const auto found = values.find(L"Url");
  url = offered && found != values.end() ? found->second : std::wstring();
  product_id = NumberOr(values, L"ProductId", true, -1);
  return true;
}

bool ProductManager::CreateProduct(std::int32_t id) {
  if (products_.count(id) != 0) return true;
  std::shared_ptr<Product> product;
  switch (id) {
    case GoogleChrome::kId: product = std::make_shared<GoogleChrome>(this); break;
    case GoogleToolbar::kId: product = std::make_shared<GoogleToolbar>(this); break;
    case Kelvane::kId: product = std::make_shared<Kelvane>(this); break;
    default: return false;
  }
  products_.emplace(id, std::move(product));
  return true;
}

std::shared_ptr<Product> ProductManager::GetProduct(std::int32_t id) const {
  const auto found = products_.find(id);
  return found == products_.end() ? nullptr : found->second;
}

bool ProductManager::LoadFromDirectory(const std::wstring& folder) {
  return Load(files::combine_path(folder, L"Offers.ini"));
}

bool ProductManager::Load(const std::wstring& path) {
  ini::ini_file file;
  if (!file.load(path)) return false;
  bool result = true;
  for (const auto& [id, product] : products_) {
    const ini::ini_section* section = file.find_section_or_null(product->GetName());
    if (section && !product->LoadFromMap(section->keys())) result = false;
  }
  if (const ini::ini_section* section = file.find_section_or_null(L"RemoteOffer")) {
    remote_offer_->LoadFromMap(section->keys());
  }
  return result;
}

bool ProductManager::SaveToDirectory(const std::wstring& folder) const {
  return Save(files::combine_path(folder, L"Offers.ini"));
}

bool ProductManager::Save(const std::wstring& path) const {
  ini::ini_file file;
  for (const auto& [id, product] : products_) file.get_section(product->GetName()).keys() = product->SaveToMap();
  file.get_section(L"RemoteOffer").keys() = remote_offer_->SaveToMap();
  return file.save(path);
}

}  // namespace plx::offering
