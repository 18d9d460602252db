// One offered product of a setup run and the runner through which its operations start programs. A product
// asks the offer tool (docs/formats/offer-tool.md) whether it may be offered, installs and confirms itself
// through it and reads only the tool's exit code; it also knows whether it is present on the machine, how far
// an outside updater got with its installation and how to start it. What its offer came to is kept in its
// section of "Offers.ini" (LoadFromMap / SaveToMap).
//
// Threading: no lock. Used by the engine thread and the GUI thread in turns (the wizard keeps the uses
// apart); a tool operation blocks its caller until the tool ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/ini/ini_section.h"
#include "base/log/front_end.h"
#include "platform/base/types.h"

namespace plx::offering {

class ProductManager;

// The keys of one section, compared as the INI library compares them.
using OfferSection = ini::ini_section::key_map;

// Starts `program` with `arguments` (never containing the program): true when it started. With `exit_code`
// it waits for the end and stores the exit code there, or the system error code of a failed start; without
// it, it returns at once.
using OfferRunner = std::function<bool(const std::wstring& program, const std::wstring& arguments, DWORD* exit_code)>;

// The plain runner: CreateProcessW, then a wait without limit.
bool RunPlain(const std::wstring& program, const std::wstring& arguments, DWORD* exit_code);

class Product {
 public:
  Product(std::int32_t id, ProductManager* owner, const log::LogSite& site) : owner_(owner), id_(id), site_(site) {}
  virtual ~Product() = default;
  Product(const Product&) = delete;
  Product& operator=(const Product&) = delete;

  // The explicit `brand_code` when set, else the product's default code.
  virtual std::wstring GetBrandCode() const = 0;
  virtual void SetBrandCode(const std::wstring& code) { brand_code = code; }
  // The name of the product's "Offers.ini" section and of its config.def offer subsection.
  virtual const wchar_t* GetName() const = 0;
  // Whether the product is installed; when it is and `installed_by_us` is given, whether one of the maker's
  // partner codes installed it.
  virtual bool CheckPresence(bool* installed_by_us) = 0;
  // The tool's answer whether the product may be offered (0) or why not: `check_ran` and `reasons`.
  virtual bool CheckInstall(DWORD* reasons_out, const OfferRunner& runner) = 0;
  // The same for a reactivation offer.
  virtual bool CheckTry(DWORD* reasons_out, const OfferRunner& runner) = 0;
  // Installs through the tool: `install_tried` and `install_return`.
  virtual bool Install(DWORD* exit_code, const OfferRunner& runner) = 0;
  // Confirms an accepted reactivation offer; changes no check or install field.
  virtual bool ConfirmTry(DWORD* exit_code, const OfferRunner& runner) = 0;
  // The outside updater's progress, 0 to 100.
  virtual bool GetInstallProgress(DWORD* percent) = 0;
  // Starts the installed product without waiting.
  virtual bool Launch(const std::wstring& arguments, const OfferRunner& runner) = 0;

  std::int32_t id() const { return id_; }
  ProductManager* owner() const { return owner_; }

  // The product's section of "Offers.ini" ("OfferType" must name this product): false, changing nothing,
  // for another product's section.
  bool LoadFromMap(const OfferSection& values);
  // The section that LoadFromMap reads back.
  OfferSection SaveToMap() const;

  std::int32_t installing_text_id = 0;
  std::int32_t failed_text_id = 0;
  std::int32_t extra_attribute = -1;
  std::wstring brand_code;
  std::int32_t install_kind = 1;  // 2: the setup kind is 2 (selects Chrome's code family)
  std::wstring additional_arguments;
  bool check_ran = false;  // "ProductChecked"
  std::int32_t reasons = -1;
  bool offered = false;
  bool try_offer = false;  // never together with `offered`
  bool install_tried = false;  // "ProductInstallTried"
  std::int32_t install_return = -1;  // "InstallReturn"
  std::int32_t state = -1;  // "OfferResult": 0 declined, above 0 accepted (2: also as the default browser)

 protected:
  // Starts the owner's tool with `arguments` and logs "<operation> '<arguments>' returned <started>, code
  // <code>". The tool runs only when its signature checks; a tool that does not check is not started and
  // gives ERROR_INVALID_IMAGE_HASH, one that cannot be opened its open error.
  bool RunTool(const wchar_t* operation, const std::wstring& arguments, DWORD& code, const OfferRunner& runner) const;
  // The common checks: `check_ran` and `reasons` from the tool; true for a started tool that answered 0.
  bool Check(const wchar_t* operation, const std::wstring& arguments, DWORD* reasons_out, const OfferRunner& runner);
  // The common installation: `install_tried` and `install_return` from the tool.
  bool RunInstall(const std::wstring& arguments, DWORD* exit_code, const OfferRunner& runner);
  // The owner's tool path (empty without an owner).
  const std::wstring& ToolPath() const;
  // "config.def" beside the tool, else one folder up; empty when neither is an existing file.
  std::wstring ConfigDefForTool() const;
  const log::LogSite& site() const { return site_; }

 private:
  ProductManager* owner_;
  std::int32_t id_;
  const log::LogSite& site_;
};

}  // namespace plx::offering
