// The partner offer pages: page 11 (res:google, the partner's browser and toolbar together), page 12
// (res:chrome, the browser alone) and page 13 (res:gtoolbar, the toolbar alone). Each shows the state of the
// offered products it holds, writes the user's choice back into them (the offer installer reads it after
// the setup), reports each change and, on leaving, every product's final choice, and opens the partner's
// terms and privacy pages. The products are taken once, when the setup application makes the behaviour, so
// that a product added to the offers later is not shown.
//
// Threading: GUI thread only.
#pragma once

#include <memory>

#include "ui/setup/pages/px_behav_setup.h"

namespace plx::offering {
class Product;
}  // namespace plx::offering

class PxBehav_Google : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x100;
  PxBehav_Google();
  ~PxBehav_Google() override;

  void attached(HELEMENT element) override;
  void detached(HELEMENT element) override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;
  void init() override;

 private:
  std::shared_ptr<plx::offering::Product> browser_;
  std::shared_ptr<plx::offering::Product> toolbar_;
};

class PxBehav_Chrome : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x100;
  PxBehav_Chrome();
  ~PxBehav_Chrome() override;

  void attached(HELEMENT element) override;
  void detached(HELEMENT element) override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;
  void init() override;

 private:
  std::shared_ptr<plx::offering::Product> browser_;
};

class PxBehav_Gtoolbar : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x100;
  PxBehav_Gtoolbar();
  ~PxBehav_Gtoolbar() override;

  void attached(HELEMENT element) override;
  void detached(HELEMENT element) override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;
  void init() override;

 private:
  std::shared_ptr<plx::offering::Product> toolbar_;
};
