// The offer of the outside party's browser (product id 1). Its presence, install progress and launch command
// come from the outside updater's client-state key; the tool checks, installs and re-activates it with the
// maker's partner codes.
//
// Threading: as Product.
#pragma once

#include "offers/products/product.h"

namespace plx::offering {

class GoogleChrome final : public Product {
 public:
  static constexpr std::int32_t kId = 1;
  explicit GoogleChrome(ProductManager* owner = nullptr);

  std::wstring GetBrandCode() const override;
  const wchar_t* GetName() const override { return L"GoogleChrome"; }
  bool CheckPresence(bool* installed_by_us) override;
  bool CheckInstall(DWORD* reasons_out, const OfferRunner& runner) override;
  bool CheckTry(DWORD* reasons_out, const OfferRunner& runner) override;
  bool Install(DWORD* exit_code, const OfferRunner& runner) override;
  bool ConfirmTry(DWORD* exit_code, const OfferRunner& runner) override;
  bool GetInstallProgress(DWORD* percent) override;
  // An HKLM launch command goes to the runner; one the user can write (HKCU) starts unelevated through the
  // user's shell.
  bool Launch(const std::wstring& arguments, const OfferRunner& runner) override;
};

namespace detail {
// The outside updater's progress of a client-state key of HKLM: its install value fills 75 to 100 %, its
// download value 0 to 75 %; the 32-bit view first.
bool UpdaterProgress(const wchar_t* key, DWORD* percent);
// The running product is of the sister brand.
bool IsSisterBrand();
}  // namespace detail

}  // namespace plx::offering
