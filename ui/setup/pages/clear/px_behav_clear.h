// The removal tool page's behaviour (res:clear, page 7): the user confirms or corrects the program folder and
// the data folder of the installation to remove, and the edition that was installed; "next" stores the three in
// the shared setup data, where the engine's clear run reads them. The page keeps no state of its own: each
// attach fills the fields from the setup data again.
//
// Threading: GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/setup/pages/px_behav_setup.h"

class PxBehav_Clear : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x102;
  // Edition 21 shares its display name with edition 22: its option carries this word after a blank.
  static constexpr const wchar_t* kEdition21Suffix = L" Personal";

  PxBehav_Clear();
  ~PxBehav_Clear() override;

  void attached(HELEMENT element) override;
  void init() override;
  BOOL handle_key(HELEMENT element, HL_KEY_PARAMS& params) override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;

  // The edition codes "combo_edition" offers when `installed` is the installed edition, in their order.
  static std::vector<std::int32_t> OfferedEditions(std::int32_t installed);
  // The code the list preselects for the installed edition.
  static std::int32_t PreselectedEdition(std::int32_t installed);

 private:
  // Fills "combo_edition" with the offered editions and makes the preselected one current.
  void FillEditions(std::int32_t installed, std::uint16_t language);
  // Marks the field `id` while it is empty; answers whether it holds text.
  bool MarkIfEmpty(const char* id);
  // Stores the folders and the current edition; false (the page stays) when a folder is empty or no edition
  // is current.
  bool OnNext();
  void OnChooseFolder(const char* field_id);
};
