// The engine-support program's command line for the sister brand (this test program's identity is "xal-av"):
// the brand's option comes first, then the four questions.
#include <gtest/gtest.h>

#include <string>

#include "engine/operations/tests/product_run_fixture.h"
#include "products/identity/this_product.h"
#include "tests/support/program_standin.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

class SisterBrandAttribution : public testing::OperationsRun<> {};

TEST_F(SisterBrandAttribution, TheSupportProgramsCommandLineBeginsWithTheBrandsOption) {
  ASSERT_EQ(branding::GetThisBrand(), branding::Brand::xal);
  const std::wstring program = state().mSymbols.ExpandPath(L"%VPSPATH%", L"dedera.exe");
  plx::testing::install_program_standin(program);

  process().QueryAttributionValues();

  const auto runs = plx::testing::program_standin_runs(L"dedera.exe");
  ASSERT_EQ(runs.size(), 1u);
  const std::wstring& line = runs[0];
  const std::size_t image = line.find(L"dedera.exe");
  ASSERT_NE(image, std::wstring::npos) << platform::to_utf8(line);
  std::wstring rest = line.substr(image + std::wstring(L"dedera.exe").size());
  if (!rest.empty() && rest[0] == L'"') rest.erase(0, 1);  // the closing quote of a quoted path
  EXPECT_EQ(rest, L" /xal /get_latest_ga_client_id /get_latest_landingpageid_cookie /get_latest_pagedownloadid_cookie "
                  L"/get_latest_trpar")
      << platform::to_utf8(line);
}

}  // namespace
}  // namespace plx::mervik
