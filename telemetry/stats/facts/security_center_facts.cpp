// The Security Center lines of the statistics report: for each kind of product, whether the brand's own
// product is registered and its state, and the first four products' names and states.
#include <algorithm>
#include <cwctype>
#include <exception>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "base/log/front_end.h"
#include "platform/shell/shell_objects.h"
#include "products/identity/this_product.h"
#include "telemetry/stats/facts/machine_facts.h"
#include "telemetry/stats/stats_request.h"

namespace plx::stats {

namespace {

const log::LogSite kSite("stats", "5C7E21A8", __LINE__);

constexpr std::size_t kConsidered = 4;

wsc::ProductList Considered(const wsc::ProductList& products) {
  return wsc::ProductList(products.begin(), products.begin() + std::min(products.size(), kConsidered));
}

bool BeginsWith(const std::wstring& name, const std::wstring& company) {
  if (company.empty() || name.size() < company.size()) return false;
  for (std::size_t i = 0; i < company.size(); ++i) {
    if (std::towlower(name[i]) != std::towlower(company[i])) return false;
  }
  return true;
}

}  // namespace

std::wstring WscStateText(const wsc::ProductRecord& product) {
  switch (product.state) {
    case wsc::on: return L"on";
    case wsc::off: return L"off";
    case wsc::snoozed: return L"snoozed";
    case wsc::expired: return L"expired";
    default: return L"";
  }
}

std::wstring FindOwnWscState(const wsc::ProductList& products, const std::wstring& company) {
  for (const wsc::ProductRecord& product : Considered(products)) {
    if (BeginsWith(product.name, company)) return WscStateText(product);
  }
  return L"";
}

std::wstring JoinWscNames(const wsc::ProductList& products) {
  std::wstring text;
  for (const wsc::ProductRecord& product : Considered(products)) text += OneLine(product.name) + L",";
  return text;
}

std::wstring JoinWscStates(const wsc::ProductList& products) {
  std::wstring text;
  for (const wsc::ProductRecord& product : Considered(products)) text += WscStateText(product) + L",";
  return text;
}

void AppendSecurityCenterFacts(ReportLines& report) {
  struct Kind {
    ULONG provider;
    const wchar_t* tag;
  };
  static constexpr Kind kKinds[] = {{WSC_SECURITY_PROVIDER_ANTISPYWARE, L"As"},
                                    {WSC_SECURITY_PROVIDER_ANTIVIRUS, L"Av"},
                                    {WSC_SECURITY_PROVIDER_FIREWALL, L"Fw"}};
  // Security Center is asked through COM; the thread may be the first to need it.
  const HRESULT initialised = CoInitialize(nullptr);
  try {
    const std::wstring company = branding::GetThisProduct().short_company_name;
    for (const Kind& kind : kKinds) {
      const wsc::ProductList products = wsc::GetProductList(kind.provider);
      const std::wstring own = FindOwnWscState(products, company);
      report.push_back(fmt::format(L"Sc{}DoradReg={}", kind.tag, own.empty() ? 0 : 1));
      report.push_back(fmt::format(L"Sc{}DoradStatus={}", kind.tag, own));
      report.push_back(fmt::format(L"Sc{}OtherReg={}", kind.tag, std::min(products.size(), kConsidered)));
      report.push_back(fmt::format(L"Sc{}OtherList={}", kind.tag, JoinWscNames(products)));
      report.push_back(fmt::format(L"Sc{}OtherStatus={}", kind.tag, JoinWscStates(products)));
    }
  } catch (const std::exception&) {
    log::Warning(kSite, "Unable to retrieve WSC statistics!");
  }
  if (SUCCEEDED(initialised)) CoUninitialize();
}

}  // namespace plx::stats
