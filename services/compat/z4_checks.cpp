#include "services/compat/z4_checks.h"

#include <algorithm>
#include <cwctype>
#include <memory>

#include "base/environment/platform_kind.h"
#include "base/files/directories/directories.h"
#include "base/files/folders/folders.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "engine/gui/setup_gui_notify.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "products/lumic/global_mutex.h"
#include "services/compat/product_mapping.h"
#include "services/compat/setup_texts.h"
#include "services/compat/vault_checker.h"
#include "system/registry/registry_functions.h"

namespace plx::compat {

namespace {

const log::LogSite kSite("cmpch", "9E27C4A5", __LINE__);

constexpr std::int32_t kConflictProducts[] = {0, 2, 4, 5, 10, 11, 12, 13};
constexpr wchar_t kSetupRunning = 10078;

std::wstring CompanyFolder(std::int32_t brand) { return brand == kBrandSister ? L"Xal" : L"Dorad Software"; }

std::wstring RemoveBlanks(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
  return text;
}

bool IsInstallerId(std::int32_t id) { return id >= 28 && id <= 30; }
bool IsLinkId(std::int32_t id) { return id == 9 || id == 10 || id == 13 || id == 14 || id == 16; }
bool IsBusinessEdition(std::int32_t edition) { return edition == 14 || edition == 17 || edition == 18 || edition == 20; }

// Reads from the 32-bit view first, then from the 64-bit one.
bool ReadString(const std::wstring& key, const wchar_t* name, std::wstring& value) {
  return registry::get_string(HKEY_LOCAL_MACHINE, key.c_str(), name, value, KEY_WOW64_32KEY) ||
         registry::get_string(HKEY_LOCAL_MACHINE, key.c_str(), name, value, KEY_WOW64_64KEY);
}
bool ReadDword(const std::wstring& key, const wchar_t* name, DWORD& value) {
  return registry::get_dword(HKEY_LOCAL_MACHINE, key.c_str(), name, value, KEY_WOW64_32KEY) ||
         registry::get_dword(HKEY_LOCAL_MACHINE, key.c_str(), name, value, KEY_WOW64_64KEY);
}

// The running installer of one of the main brand's products: someone else holds its global mutex.
class CheckerZ4Installer : public CheckerZ4 {
 public:
  CheckerZ4Installer(std::int32_t id, const wchar_t* code, std::int32_t product, const wchar_t* mutex)
      : CheckerZ4(id, code, product, kBrandMain, false), mutex_(mutex) {}

  int Check(LocalStorage&, bool* out) override {
    has_issue_ = false;
    try {
      display_name_ = MakeProductDisplayName(product_, kBrandMain, false);
      lumic::global_mutex lock(mutex_);
      const bool free = lock.try_lock();
      if (free) lock.unlock();
      log::Notice(kSite, L"Z4 Check: product installer {} is {}!", display_name_, free ? L"not running" : L"running");
      if (!free) issue_.severity = 2;
      return Report(!free, out);
    } catch (const exceptions::detail::base& error) {
      log::Notice(kSite, "{}", error.what());
      return Report(false, out);
    }
  }

 private:
  std::wstring mutex_;
};

// The Lirra product does not conflict with an installation over an all-in-one one.
class CheckerZ4Lirra : public CheckerZ4 {
 public:
  CheckerZ4Lirra() : CheckerZ4(31, L"CI_Z4_LIRRA", 12, kBrandLirra, false) {}
  int Check(LocalStorage& storage, bool* out) override {
    CheckProduct(storage);
    if (storage.current_edition == 21 || storage.current_edition == 22) has_issue_ = false;
    return Report(has_issue_, out);
  }
};

}  // namespace

CheckerZ4::CheckerZ4(std::int32_t id, const wchar_t* code, std::int32_t product, std::int32_t brand, bool business)
    : CompIssueChecker(id, code), product_(product), brand_(brand), business_(business) {
  for (const ProductMapping::Row& row : ProductMapping::Rows()) {
    if (std::find(std::begin(kConflictProducts), std::end(kConflictProducts), row.first) !=
        std::end(kConflictProducts)) {
      rows_.emplace_back(row.first, row.second);
    }
  }
  issue_.severity = id == 9 || id == 10 ? 3 : 2;
}

bool CheckerZ4::IsProductInstalled(std::int32_t product, std::int32_t brand, std::wstring& source,
                                   std::int32_t& edition) const {
  source.clear();
  edition = 0;
  if (product == 12) {
    std::vector<std::wstring> candidates;
    const std::wstring x86 = files::get_program_files_folder(environment::x86);
    if (brand == kBrandLirra) {
      candidates = {x86 + L"\\Lirra\\LirraSvc.exe",
                    files::get_program_files_folder(environment::x64) + L"\\Lirra\\LirraSvc.exe"};
    } else {
      candidates = {x86 + L"\\" + CompanyFolder(brand) +
                    (brand == kBrandSister ? L"\\Trazon\\XalTrazon.exe"
                                           : L"\\DoradTrazonPremium\\DoradTrazonPremium.exe")};
    }
    for (const std::wstring& file : candidates) {
      if (files::file_exists(file)) return true;
    }
  }
  std::wstring key_name;
  if (product == 0) {
    key_name = brand == kBrandSister ? L"Vavovorav" : L"Dorad";
  } else if (product == 2 && brand == kBrandSister) {
    key_name = L"Shield VPN";
  } else {
    for (const auto& row : rows_) {
      if (row.first == product) key_name = row.second;
    }
    if (key_name.empty()) key_name = ProductMapping::GetName(product);
  }
  const std::wstring key = L"Software\\" + CompanyFolder(brand) + L"\\" + key_name;
  std::wstring folder;
  if (!ReadString(key, L"ProgramFolder", folder) || !files::directory_exists(folder)) return false;
  DWORD value = 0;
  if (ReadDword(key, L"Edition", value)) edition = static_cast<std::int32_t>(value);
  ReadString(key, L"Source", source);
  if (product == 0) {
    const std::wstring ini = folder + L"\\setup\\setup.ini";
    edition = ini::read_int(ini, L"Common", L"RealEdition", 0);
    if (edition == 0) edition = ini::read_int(ini, L"Common", L"Edition", 0);
  }
  if (brand == kBrandMain) {
    if (product == 2 && (edition == 9 || source == L"AMBIT")) return false;
    if ((product == 5 || product == 13) && source == L"AMBIT") return false;
  }
  return true;
}

void CheckerZ4::CheckProduct(LocalStorage&) {
  has_issue_ = false;
  try {
    for (const auto& row : rows_) {
      if (row.first != product_) continue;
      std::wstring source;
      std::int32_t edition = 0;
      bool installed = IsProductInstalled(product_, brand_, source, edition);
      // The consumer and the business checker of one product each block for their own kind of edition.
      if (installed && product_ == 0) installed = IsBusinessEdition(edition) == business_;
      if (!installed) {
        log::Notice(kSite, L"Z4 Check: product {} ({}) is not installed!", row.second, brand_);
        continue;
      }
      log::Notice(kSite, L"Z4 Check: product {} ({}) ({}) is blocked (installed)!", row.second, issue_.code.substr(6),
                  brand_);
      display_name_ = MakeProductDisplayName(product_, brand_, business_ || (product_ == 2 && edition == 8));
      has_issue_ = true;
    }
  } catch (const exceptions::detail::base& error) {
    log::Notice(kSite, "{}", error.what());
    has_issue_ = false;
  }
}

int CheckerZ4::Check(LocalStorage& storage, bool* out) {
  CheckProduct(storage);
  return Report(has_issue_, out);
}

void CheckerZ4::Finish(LocalStorage& storage, const CompCheckerList& run) {
  issue_.title = GetSetupString(1239);
  std::wstring body = GetSetupString(1240) + L"<br/>";
  std::wstring products;
  for (const auto& checker : run) {
    const auto* z4 = dynamic_cast<const CheckerZ4*>(checker.get());
    if (!z4 || !z4->has_issue()) continue;
    const std::wstring name = RemoveBlanks(z4->display_name());
    if (!products.empty()) products += L",";
    products += name;
    body += L"<br/>";
    const std::int32_t id = z4->issue().id;
    if (storage.reactive_migration >= 1 && IsLinkId(id)) {
      body += L"<span px_command=\"app:redirect_to_ui:" + name + L"\" .hyper>" + z4->display_name() + L"</span>";
    } else {
      body += z4->display_name();
    }
    if (IsInstallerId(id)) {
      std::wstring running;
      for (const wchar_t c : GetSetupString(kSetupRunning)) {
        if (c != L'.') running += static_cast<wchar_t>(std::towupper(c));
      }
      body += L" (" + running + L")";
    }
  }
  issue_.params = L"&p_ambitcmpprod=" + products;
  issue_.hint = body + L"<br/><br/>" + GetSetupString(1241);
}

std::wstring MakeProductDisplayName(std::int32_t product, std::int32_t brand, bool business) {
  if (product == 12 && brand == kBrandLirra) return L"Lirra";
  std::wstring name = brand == kBrandSister ? L"Xal " : L"Dorad ";
  if (product == 5 && brand == kBrandMain) {
    name += L"Brightcore";
  } else if (product == 2) {
    name += L"Vantrel VPN";
  } else {
    name += ProductMapping::GetName(product);
  }
  if (business) name += L" Business";
  return name;
}

CompCheckerList MakeConflictCheckers(LocalStorage& storage) {
  const std::int32_t installed =
      storage.notify ? storage.notify->SgnGetEdition(nullptr) : storage.current_edition;
  const bool over_all_in_one = installed == 21 || installed == 22;
  CompCheckerList list;
  const auto add = [&list, over_all_in_one](bool left_out_over_all_in_one, std::shared_ptr<CompIssueChecker> c) {
    if (!(left_out_over_all_in_one && over_all_in_one)) list.push_back(std::move(c));
  };
  const auto product = [](std::int32_t id, const wchar_t* code, std::int32_t number, std::int32_t brand,
                          bool business = false) {
    return std::make_shared<CheckerZ4>(id, code, number, brand, business);
  };
  add(true, product(9, L"CI_Z4_PX", 0, kBrandMain));
  add(true, product(10, L"CI_Z4_PX_BUSINESS", 0, kBrandMain, true));
  add(false, product(11, L"CI_Z4_XAL", 0, kBrandSister));
  add(false, product(12, L"CI_Z4_XAL_BUSINESS", 0, kBrandSister, true));
  add(true, product(13, L"CI_Z4_PX_VPN", 2, kBrandMain));
  add(true, std::make_shared<CheckerZ4Installer>(28, L"CI_Z4_PX_SETUP_VPN", 2, L"dorad-vpn"));
  add(true, product(14, L"CI_Z4_PX_GL", 13, kBrandMain));
  add(true, std::make_shared<CheckerZ4Installer>(29, L"CI_Z4_PX_SETUP_GL", 13, L"dorad-gl"));
  add(true, product(15, L"CI_Z4_PX_CU", 4, kBrandMain));
  add(true, product(16, L"CI_Z4_PX_QM", 5, kBrandMain));
  add(true, std::make_shared<CheckerZ4Installer>(30, L"CI_Z4_PX_SETUP_QM", 5, L"dorad-qm"));
  add(false, product(17, L"CI_Z4_PX_KX", 11, kBrandMain));
  add(false, product(18, L"CI_Z4_PX_VK", 10, kBrandMain));
  add(false, product(19, L"CI_Z4_PX_QZ", 12, kBrandMain));
  add(false, product(20, L"CI_Z4_XAL_VPN", 2, kBrandSister));
  add(false, product(21, L"CI_Z4_XAL_GL", 13, kBrandSister));
  add(false, product(22, L"CI_Z4_XAL_CU", 4, kBrandSister));
  add(false, product(23, L"CI_Z4_XAL_QM", 5, kBrandSister));
  add(false, product(24, L"CI_Z4_XAL_KX", 11, kBrandSister));
  add(false, product(25, L"CI_Z4_XAL_VK", 10, kBrandSister));
  add(false, product(26, L"CI_Z4_XAL_QZ", 12, kBrandSister));
  add(false, MakeVaultChecker());
  add(false, std::make_shared<CheckerZ4Lirra>());
  return list;
}

}  // namespace plx::compat
