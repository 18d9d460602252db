// The remote page of an issue about another product, from the local in-product-messaging server over HTTPS:
// one GET of element 469 with the issue's remote argument after the address's keys. Held until the test lets
// it go, it shows in time (the machine's clock slowed, so four machine seconds outlast any load) with the frame
// alone, or it comes after the four-second fall-back and the local texts stay.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/network/ipm_server.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"
#include "ui/setup/tests/pages/compatibility/compat_page_fixture.h"
#include "ui/setup/tests/support/ipm_served.h"

namespace {

namespace tn = plx::testing::net;
using plx::setup_testing::compat_issue;

class CompatibilityRemote : public plx::setup_testing::ipm_served<plx::setup_testing::compat_page_test> {
 protected:
  static constexpr const wchar_t* k_argument = L"&p_prd=tolvar&p_ver=3";

  virtual double time_scale() const = 0;
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = ipm_served::profile();
    p.time_scale = time_scale();
    return p;
  }
  void declare_ipm() override {
    tn::remote_offer_options held;
    held.held = true;
    tn::serve_remote_issue(ipm, held);
  }
  void SetUp() override {
    ipm_served::SetUp();
    if (HasFatalFailure()) return;
    checker->script({compat_issue(12, 3, L"Another product is installed", L"", L"", k_argument)});
  }

  // Whether the remote frame's document is there and the page has taken it (out of the tab order).
  bool remote_document_loaded() {
    bool loaded = false;
    gui([&] {
      HELEMENT frame = window()->GetElementById(L"remote");
      HELEMENT document = nullptr;
      if (frame && HTMLayoutGetNthChild(frame, 0, &document) == HL_OK && document)
        loaded = plx::ui::window::AttributeText(document, "tabindex") == L"-1";
    });
    return loaded;
  }
  bool hidden(const wchar_t* id) { return has(id, "hidden"); }
};

class CompatibilityRemoteInTime : public CompatibilityRemote {
 protected:
  double time_scale() const override { return 0.05; }  // four machine seconds are eighty real ones
};

TEST_F(CompatibilityRemoteInTime, ThePageAskedWithElement469AndTheArgumentShowsAloneInItsFrame) {
  show(plx::mervik::kPageCompatibility);
  ASSERT_TRUE(ipm.wait_for_requests(1));
  EXPECT_FALSE(hidden(L"unlimited_progress")) << "the progress shows while the page loads";
  EXPECT_TRUE(hidden(L"issue_detail"));
  EXPECT_TRUE(hidden(L"remote"));
  ipm.release_held();
  ASSERT_TRUE(eventually([&] { return !hidden(L"remote"); })) << "the remote page never showed";
  EXPECT_TRUE(hidden(L"top_div"));
  EXPECT_TRUE(hidden(L"unlimited_progress"));
  EXPECT_TRUE(hidden(L"issue_detail"));
  EXPECT_TRUE(remote_document_loaded());
  PxBehav_Compatibility* behaviour = page();
  ASSERT_NE(behaviour, nullptr);
  EXPECT_FALSE(behaviour->RemotePending());
  EXPECT_NE(attribute(plx::strings::to_wide_utf8(tn::k_remote_issue_body).c_str(), "id"), std::nullopt)
      << "the server's page is in the frame";

  const std::vector<std::string> queries = tn::ipm_queries(ipm);
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(tn::query_value(queries[0], "action"), "1");
  EXPECT_EQ(tn::query_value(queries[0], "p_elm"), "469");
  const std::string argument = "&p_prd=tolvar&p_ver=3";
  ASSERT_GE(queries[0].size(), argument.size());
  EXPECT_EQ(queries[0].substr(queries[0].size() - argument.size()), argument) << queries[0];
}

class CompatibilityRemoteLate : public CompatibilityRemote {
 protected:
  // Four machine seconds are eight real ones. Not faster: the held page must be let go within the engine's
  // thirty machine seconds for a load, or it never arrives at all.
  double time_scale() const override { return 0.5; }
};

TEST_F(CompatibilityRemoteLate, APageAfterFourSecondsLeavesTheLocalTexts) {
  show(plx::mervik::kPageCompatibility);
  ASSERT_TRUE(ipm.wait_for_requests(1));
  ASSERT_TRUE(eventually([&] { return !hidden(L"issue_detail"); })) << "no fall-back";
  ipm.release_held();
  EXPECT_TRUE(hidden(L"unlimited_progress"));
  EXPECT_EQ(text(L"description"), L"Another product is installed");
  UINT description_state = 0;
  gui([&] { HTMLayoutGetElementState(window()->GetElementById(L"description"), &description_state); });
  EXPECT_NE(description_state & STATE_FOCUS, 0u) << "the description takes the focus";

  ASSERT_TRUE(eventually([&] { return remote_document_loaded(); })) << "the late page never arrived";
  EXPECT_TRUE(hidden(L"remote")) << "the late page is ignored";
  EXPECT_FALSE(hidden(L"top_div"));
  EXPECT_FALSE(hidden(L"issue_detail"));
  PxBehav_Compatibility* behaviour = page();
  ASSERT_NE(behaviour, nullptr);
  EXPECT_TRUE(behaviour->RemoteFallback());
}

}  // namespace
