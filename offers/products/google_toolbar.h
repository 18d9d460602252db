// The offer of the outside party's browser add-on (product id 3): checked and installed through the tool
// with its family's partner code; it has no reactivation offer and no presence check of its own.
//
// Threading: as Product.
#pragma once

#include "offers/products/product.h"

namespace plx::offering {

class GoogleToolbar final : public Product {
 public:
  static constexpr std::int32_t kId = 3;
  explicit GoogleToolbar(ProductManager* owner = nullptr);

  std::wstring GetBrandCode() const override;
  const wchar_t* GetName() const override { return L"GoogleToolbar"; }
  bool CheckPresence(bool*) override { return false; }
  bool CheckInstall(DWORD* reasons_out, const OfferRunner& runner) override;
  bool CheckTry(DWORD*, const OfferRunner&) override { return false; }
  // Always the family's code, twice: an explicit code is not the add-on's.
  bool Install(DWORD* exit_code, const OfferRunner& runner) override;
  bool ConfirmTry(DWORD*, const OfferRunner&) override { return false; }
  bool GetInstallProgress(DWORD* percent) override;
  // Starts Internet Explorer with the arguments.
  bool Launch(const std::wstring& arguments, const OfferRunner& runner) override;
};

}  // namespace plx::offering
