#include "engine/state/pkg_engine_callbacks.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plx::mervik {
namespace {

class RecordingProcess final : public IPkgEngine {
 public:
  bool PkgPackageProgress(const std::wstring&, int) override { return false; }
  void PkgLoadProductInfo(const std::wstring&, const std::vector<std::uint8_t>&) override {}
  bool PkgGetPartNames(std::vector<std::wstring>& part_types) override {
    ++name_calls;
    part_types = {L"pgm", L"vps"};
    return true;
  }
  bool PkgGetCurrentPartInfo(PartRecord&) override { return false; }
  bool PkgSetCurrentPartInfo(const PartRecord&) override { return true; }
  bool PkgGetLatestPartInfo(PartRecord&) override { return false; }
  bool PkgSetLatestPartInfo(const PartRecord&) override { return true; }
  void PkgGetDefinitionsBaseUrl(std::wstring&, std::wstring&) override {}
  usn::UsnCache* PkgGetUsnCache() override { return nullptr; }

  int name_calls = 0;
};

TEST(PkgEngineCallbacks, TheSecondPartNamesEntryAnswersAsTheFirst) {
  RecordingProcess process;
  IPkgEngine& callbacks = process;
  std::vector<std::wstring> names;
  EXPECT_TRUE(callbacks.PkgGetPartNamesAgain(names));
  EXPECT_EQ(names, (std::vector<std::wstring>{L"pgm", L"vps"}));
  EXPECT_EQ(process.name_calls, 1);
}

}  // namespace
}  // namespace plx::mervik
