// The offer of the maker's own browser (product id 4): present when its installation record names an
// existing folder; checked and installed through the tool with options in the engine's command-line form. No
// reactivation offer, no progress, no launch.
//
// Threading: as Product.
#pragma once

#include "offers/products/product.h"

namespace plx::offering {

class Kelvane final : public Product {
 public:
  static constexpr std::int32_t kId = 4;
  explicit Kelvane(ProductManager* owner = nullptr);

  std::wstring GetBrandCode() const override;
  const wchar_t* GetName() const override { return L"Kelvane"; }
  // Never installed through a partner code (`installed_by_us` false when present).
  bool CheckPresence(bool* installed_by_us) override;
  bool CheckInstall(DWORD* reasons_out, const OfferRunner& runner) override;
  bool CheckTry(DWORD*, const OfferRunner&) override { return false; }
  bool Install(DWORD* exit_code, const OfferRunner& runner) override;
  bool ConfirmTry(DWORD*, const OfferRunner&) override { return false; }
  bool GetInstallProgress(DWORD*) override { return false; }
  bool Launch(const std::wstring&, const OfferRunner&) override { return false; }
};

}  // namespace plx::offering
