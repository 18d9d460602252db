// The conflicts of the all-in-one edition (21, 22) with the maker's single products: an installed product of
// the main or the sister brand or the Lirra product, a running installer of one of the main brand's
// products, and an actively used password vault. The product conflicts of a run share one message: one
// title, an HTML list of every conflicting product (links when reactive migration is on) and the query
// parameters naming them; each checker's Finish writes it.
//
// Threading: the checker's worker thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "services/compat/comp_issue_checker.h"

namespace plx::compat {

// The brands the checks know.
inline constexpr std::int32_t kBrandMain = 1, kBrandSister = 2, kBrandLirra = 4;

class CheckerZ4 : public CompIssueChecker {
 public:
  CheckerZ4(std::int32_t id, const wchar_t* code, std::int32_t product, std::int32_t brand, bool business);

  // Whether the product is installed, with its "Source" and "Edition" (empty and 0 when not read).
  bool IsProductInstalled(std::int32_t product, std::int32_t brand, std::wstring& source,
                          std::int32_t& edition) const;
  int Check(LocalStorage& storage, bool* has_issue) override;
  void Finish(LocalStorage& storage, const CompCheckerList& run) override;

  const std::wstring& display_name() const { return display_name_; }

 protected:
  // Decides for the checker's product and sets the display name when it blocks.
  void CheckProduct(LocalStorage& storage);

  std::int32_t product_, brand_;
  bool business_;
  std::vector<std::pair<std::int32_t, std::wstring>> rows_;
  std::wstring display_name_;
};

std::wstring MakeProductDisplayName(std::int32_t product, std::int32_t brand, bool business);

// The PreIntro list, in order; the main brand's antivirus, VPN, driver, cleaning and tune-up checkers and
// the installer checkers are left out when the installed product is already of edition 21 or 22.
CompCheckerList MakeConflictCheckers(LocalStorage& storage);

}  // namespace plx::compat
